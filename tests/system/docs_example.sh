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
# The guide's explanation of two lines is what explain prints.
guide="$ZARN_SOURCE_DIR/doc/language-files.md"
want=$(awk '/^    \$ zarn-lab explain doc\/example.lng/ { on = 1; next } on && /^[^ ]/ { exit } on' "$guide" |
  sed -e 's/^    //' -e '${/^$/d}')
got=$(cd "$ZARN_SOURCE_DIR" && "$lab" explain doc/example.lng "I feel like I am lost" "I feel my father is sad")
[ -n "$want" ] && [ "$got" = "$want" ] || fail "the guide's explain example:
$got
--- the guide has ---
$want"
echo "docs example: ok"
