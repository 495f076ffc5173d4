#!/usr/bin/env bash
# zarn-lab check on small language files: every fault with its line, the traps as warnings, and
# the exit code; zarn-lab chat answering a piped conversation.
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
# pattern, and nothing else.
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
  "faults.lng:10: error: Already parsed General section" \
  "faults.lng:119: error: Too many keywords for one set of responses"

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
  "short.lng:12: error: Abnormal end of file"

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
  "traps.lng:13: warning: every reply of this set holds '~'" \
  "traps.lng:16: warning: every reply of this set is the same line" \
  "traps.lng:19: warning: unknown name macro @Q" \
  "traps.lng:23: warning: line of 522 characters" \
  "traps.lng:24: warning: the last random reply is never chosen" \
  'warning: personal pair "AM" and "I AM"' \
  "traps.lng:30: warning: the last line has no line end"

check_file missing 2 "error: cannot be opened"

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
