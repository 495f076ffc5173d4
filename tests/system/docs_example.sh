#!/usr/bin/env bash
# The example language file of the guide parses clean, and talks the way the guide says.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN_SOURCE_DIR:?}" "${ZARN_BINARY_DIR:?}"
lab="$ZARN_BINARY_DIR/zarn-lab"
example="$ZARN_SOURCE_DIR/doc/example.lng"

out=$("$lab" check "$example" 2>&1) || fail "zarn-lab check doc/example.lng: exit $?: $out"
[ -z "$out" ] || fail "zarn-lab check doc/example.lng reports: $out"

# The guide's own examples: '*' with the personal pairs, a name macro, the closing keyword.
talk=$(printf 'I feel lost in my room. Help!\nbye\n' |
  "$lab" chat "$example" --seed 1 --names "Dana Reed,Kim Lark,Harbour Lights")
case "$talk" in
  *"lost in your room?"*) ;;
  *) fail "no echo of the caller's words in: $talk" ;;
esac
[ "$(tail -n 1 <<<"$talk")" = "It was good to talk to you, Dana. Call Harbour Lights again soon." ] ||
  fail "farewell: $talk"
echo "docs example: ok"
