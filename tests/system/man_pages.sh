#!/usr/bin/env bash
# The manual pages as man renders them: without a warning, and every switch of the README's table
# written as the command line wants it, its value joined to its letters (/c<t><col>, not /c t col).
. "$(dirname "$0")/lib/common.sh"
: "${ZARN_SOURCE_DIR:?}"
command -v man >/dev/null || fail "man is missing"

render() { MANWIDTH=200 man --warnings -l "$1" 2>"$scratch/warnings" | col -b; }
zarn_page=$(render "$ZARN_SOURCE_DIR/doc/zarn.1")
[ -s "$scratch/warnings" ] && fail "zarn.1: $(cat "$scratch/warnings")"
lab_page=$(render "$ZARN_SOURCE_DIR/doc/zarn-lab.1")
[ -s "$scratch/warnings" ] && fail "zarn-lab.1: $(cat "$scratch/warnings")"

options=$(sed -n '/^OPTIONS/,/^KEYS/p' <<<"$zarn_page")
tags=$(grep -E '^ {7}/' <<<"$options" | sed 's/^ *//')
switches=$(grep -oE '^\| `/[^`]+`' "$ZARN_SOURCE_DIR/README.md" | sed 's/^| `//; s/`$//')
[ "$(wc -l <<<"$switches")" -ge 16 ] || fail "the README's switch table was not found: $switches"
while read -r switch; do
  case $switch in
    *'<+/->') wanted="${switch%<+/->}+ | ${switch%<+/->}-" ;;
    *) wanted=$switch ;;
  esac
  grep -qxF -- "$wanted" <<<"$tags" || fail "zarn.1 shows no option «$wanted»; its options: $tags"
done <<<"$switches"
# No tag holds a blank inside a switch, and the examples are single arguments.
grep -E '^/[A-Za-z]+[^ |]* [^|]' <<<"$tags" && fail "an option shown in two words"
for example in /cs14 /nuDana_Lee_Reed /ss40; do
  grep -qF -- " $example." <<<"$options" || fail "zarn.1: no example $example"
done

# zarn-lab's page: its door line joins each value to its switch too.
grep -qF 'zarn /p1 /nu"$CALLER_NAME"' <<<"$lab_page" || fail "zarn-lab.1: the door line: $lab_page"
grep -qF '/l/var/log/zarn/node$NODE.log' <<<"$lab_page" || fail "zarn-lab.1: the log switch"
echo "man pages: ok"
