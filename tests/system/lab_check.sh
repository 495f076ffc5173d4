#!/usr/bin/env bash
# zarn-lab check on small language files: every fault with its line and a hint at its cause, the
# traps as warnings, and the exit code; zarn-lab chat answering a piped conversation.
set -u
lab="$ZARN_BINARY_DIR/zarn-lab"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

general='!Begin General
bye
Farewell.
Said that.
Kim Lark
Guest
Harbour
!End'

# check_file NAME CODE PATTERN... : the check of $dir/NAME.lng exits with CODE and prints each
# pattern, and nothing else (a hint is a line of its own).
check_file() {
  local name=$1 code=$2; shift 2
  local out rc
  out=$("$lab" check "$dir/$name.lng" 2>&1); rc=$?
  if [ "$rc" != "$code" ]; then
    echo "FAIL $name: exit $rc, wanted $code"; echo "$out"; failures=$((failures + 1)); return
  fi
  for pattern in "$@"; do
    if ! grep -qF -- "$pattern" <<<"$out"; then
      echo "FAIL $name: no «$pattern» in:"; echo "$out"; failures=$((failures + 1))
    fi
  done
  local lines=0
  [ -n "$out" ] && lines=$(grep -c . <<<"$out")
  if [ "$lines" != "$#" ]; then
    echo "FAIL $name: $lines reports, wanted $#:"; echo "$out"; failures=$((failures + 1))
  fi
}

cat >"$dir/clean.lng" <<LNG
$general
!Begin Response
mother
  Tell me about @U's mother.
  And your father?
!End
!Begin RandomResponse
Go on.
I see.
Go on.
!End
!Begin Personal
I
you
!End
LNG
check_file clean 0

# Three faults in three places: a stray line, a second General section, a 101st keyword.
{
  echo "$general"
  echo "stray text"
  echo "$general"
  echo "!Begin Response"
  for i in $(seq 1 101); do echo "word$i"; done
  echo "  A reply."
  echo "!End"
  echo "!Begin RandomResponse"; echo "Go on."; echo "Go on."; echo "!End"
  echo "!Begin Personal"; echo "!End"
} >"$dir/faults.lng"
check_file faults 2 \
  "faults.lng:9: error: Expeting !Begin statement" \
  "faults.lng:9: hint: only comments" \
  "faults.lng:10: error: Already parsed General section" \
  "faults.lng:10: hint: each section appears once; this one began on line 1 already" \
  "faults.lng:119: error: Too many keywords for one set of responses" \
  "faults.lng:119: hint: a set may have up to 100 keyword lines"

# A General section one line short, then a file that stops early.
cat >"$dir/short.lng" <<'LNG'
!Begin General
bye
Farewell.
Said that.
Kim Lark
Guest
!End
!Begin Response
!End
!Begin RandomResponse
Go on.
LNG
check_file short 2 \
  "short.lng:8: error: Expecting !End directive" \
  "short.lng:8: hint: the General section has 5 lines; it needs exactly six" \
  "short.lng:12: error: Abnormal end of file" \
  "short.lng:12: hint: the RandomResponse section has no !End line; the file lacks sections: Personal"

# What a new author runs into: a blank behind a section name, a reply without its indent, an odd
# Personal section. The program's own message stands as it is, the hint names the cause, and the
# check goes on past it to the next real fault instead of a follow-on one.
cat >"$dir/newauthor.lng" <<'LNG'
!Begin General 
bye
Farewell.
Said that.
Kim Lark
Guest
Harbour
!End
!Begin Response
mother
  Tell me about her.
Tell me about your father
  And your sister?
!End
!Begin Personal
I
you
my
!End
!Begin RandomResponse
Go on.
Go on.
!End
LNG
check_file newauthor 2 \
  "newauthor.lng:1: error: Unknown section declaration" \
  'newauthor.lng:1: hint: "General" is followed by a blank; nothing may stand behind the section name' \
  'newauthor.lng:12: warning: keyword "TELL ME ABOUT YOUR FATHER" reads like a reply' \
  "newauthor.lng:12: hint: is this a reply that lost its indent?" \
  "newauthor.lng:24: error: Abnormal end of file" \
  "newauthor.lng:24: hint: the Personal section has an odd number of lines (3)"

# A General section one line short at the end of the file, a section name in two words, an
# indented begin line.
cat >"$dir/layout.lng" <<'LNG'
!Begin Random Response
Go on.
Go on.
!End
  !Begin Personal
I
you
!End
!Begin General
bye
Farewell.
Said that.
Kim Lark
Guest
!End
LNG
check_file layout 2 \
  "layout.lng:1: error: Unknown section declaration" \
  'layout.lng:1: hint: section names are written as one word: "RandomResponse"' \
  "layout.lng:5: error: Expeting !Begin statement" \
  "layout.lng:5: hint: the !Begin line is indented" \
  "layout.lng:16: error: Abnormal end of file" \
  "layout.lng:16: hint: the General section has 5 lines; it needs exactly six" \
  "layout.lng:16: error: Abnormal end of file" \
  "layout.lng:16: hint: the file lacks sections: Response"

# The traps of the format, each a warning.
long=$(printf 'x%.0s' $(seq 1 520))
{
  echo "$general"
  echo "!Begin Response"
  echo "why?"; echo "  Why not?"
  echo "loop"; echo "  ~ one"; echo "  ~ two"
  echo "same"; echo "  Again."; echo "  Again."
  echo "name"; echo "  Hello @Q."
  echo "!End"
  echo "!Begin RandomResponse"; echo "Go on."; echo "  $long"; echo "Never said."; echo "!End"
  echo "!Begin Personal"; echo "am"; echo "I am"; echo "!End"
  printf 'trailing text'
} >"$dir/traps.lng"
check_file traps 1 \
  'traps.lng:10: warning: keyword "WHY?"' \
  "traps.lng:10: hint: the caller's . ! ? and ; become a sentence end" \
  "traps.lng:13: warning: every reply of this set holds '~'" \
  "traps.lng:16: warning: every reply of this set is the same line" \
  "traps.lng:19: warning: unknown name macro @Q" \
  "traps.lng:23: warning: line of 522 characters" \
  "traps.lng:24: warning: the last random reply is never chosen" \
  'warning: personal pair "AM" and "I AM"' \
  "traps.lng:30: warning: the last line has no line end"

check_file missing 2 "missing.lng: error: cannot be opened: No such file or directory"

help=$("$lab" --help); rc=$?
if [ "$rc" != 0 ] || ! grep -q "zarn-lab coverage FILE" <<<"$help"; then
  echo "FAIL --help: exit $rc"; echo "$help"; failures=$((failures + 1))
fi
"$lab" >/dev/null 2>&1; rc=$?
[ "$rc" = 2 ] || { echo "FAIL: no command gave exit $rc, wanted 2"; failures=$((failures + 1)); }

conversation='I am sad because my dog hates me

I feel lost
Ok, bye.
never read'
out=$(printf '%s\n' "$conversation" |
  "$lab" chat "$ZARN_SOURCE_DIR/Zarn.Lng" --seed 3 --names "Dana Reed,Alex,Harbour Line")
count=0
[ -n "$out" ] && count=$(grep -c . <<<"$out")
if [ "$count" != 3 ] || ! tail -1 <<<"$out" | grep -q "talking with you, Dana"; then
  echo "FAIL chat:"; echo "$out"; failures=$((failures + 1))
fi
again=$(printf '%s\n' "$conversation" |
  "$lab" chat "$ZARN_SOURCE_DIR/Zarn.Lng" --seed 3 --names "Dana Reed,Alex,Harbour Line")
[ "$out" = "$again" ] || { echo "FAIL chat: the same seed gave another conversation"; failures=$((failures + 1)); }

"$lab" check "$ZARN_SOURCE_DIR/Zarn.Lng" >/dev/null ||
  { echo "FAIL: the shipped file does not check clean"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "all lab checks passed"
exit $((failures > 0))
