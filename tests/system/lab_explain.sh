#!/usr/bin/env bash
# zarn-lab explain on a small language file whose chances are worked out by hand: keywords before
# and behind one another in the line, one on the blank behind another, a line that falls through,
# sets with '~', the closing keyword; as text, as JSON, from standard input, and its faults.
set -u
lab="$ZARN_BINARY_DIR/zarn-lab"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

cat >"$dir/ex.lng" <<'LNG'
!Begin General
bye
Farewell.
Said that.
Kim Lark
Guest
Harbour
!End
!Begin Response
i am
  Why are you *?
  How long have you been *?
sad
unhappy
  I'm sorry to hear that.
my
mother
  Tell me about your family.
father
  ~ again
  Fathers, eh?
why
  ~ think again
!End
!Begin RandomResponse
Go on.
Tell me more.
Go on.
!End
!Begin Personal
me
you
!End
LNG

# expect_explained LINE: explaining LINE prints what stands on standard input, byte for byte.
expect_explained() {
  local want got
  want=$(cat)
  got=$("$lab" explain "$dir/ex.lng" "$1") || fail "explain «$1»: exit $?"
  [ "$got" = "$want" ] || fail "explain «$1»:
$got
--- wanted ---
$want"
}

# "i am" first in the list and in the line: its draw stops the scan one time in two; else
# "unhappy" behind it, and so on to "my", the last match, which also wins when the list runs out.
# "father" stands on the blank behind "my".
expect_explained "i am so unhappy about my father" <<'TXT'
> i am so unhappy about my father
  working line " I AM SO UNHAPPY ABOUT MY FATHER "
  1/2   50 %     "i am" (line 10)
      line   11  Why are you *?
      line   12  How long have you been *?
  1/4   25 %     "unhappy" (line 14)
      line   15  I'm sorry to hear that.
  1/4   25 %     "my" (line 16)
      line   18  Tell me about your family.
  cannot win here:
    "father" (line 19): shares a blank with "my" (line 16), which matched before it
TXT

# "sad" comes first in the list but last in the line: nothing is left behind it for the others.
expect_explained "my mother is sad" <<'TXT'
> my mother is sad
  working line " MY MOTHER IS SAD "
  1     100 %    "sad" (line 13)
      line   15  I'm sorry to hear that.
  cannot win here:
    "my" (line 16): stands only before the end of "sad" (line 13), where the search goes on
    "mother" (line 17): stands only before the end of "sad" (line 13), where the search goes on
TXT

# A set with a reply that holds '~', a set whose every reply does, and two keywords of one set.
expect_explained "my dad, father. why" <<'TXT'
> my dad, father. why
  working line " MY DAD, FATHER . WHY "
  1/2   50 %     "my" (line 16)
      line   18  Tell me about your family.
  1/4   25 %     "father" (line 19)
      line   20  ~ again   [holds '~': never said]
      line   21  Fathers, eh?
  1/4   25 %     "why" (line 22)
      line   23  ~ think again   [holds '~': never said]
      every reply holds '~': this set never answers, the line before is answered again
TXT
expect_explained "i am sad and unhappy" <<'TXT'
> i am sad and unhappy
  working line " I AM SAD AND UNHAPPY "
  1/2   50 %     "i am" (line 10)
      line   11  Why are you *?
      line   12  How long have you been *?
  1/2   50 %     "unhappy" (line 14)
      line   15  I'm sorry to hear that.
  cannot win here:
    "sad" (line 13): shares a blank with "i am" (line 10), which matched before it
TXT

expect_explained "the weather, mostly" <<'TXT'
> the weather, mostly
  working line " THE WEATHER, MOSTLY "
  falls through to the random section: no keyword stands in the line
TXT
expect_explained "ok bye" <<'TXT'
> ok bye
  working line " OK BYE "
  holds the closing keyword "bye" (line 2): the farewell is said and the conversation ends;
  no keyword is looked for
TXT

# The same lines for scripts, read from standard input; an empty line is passed over, and the
# chances of a line that does not fall through make one.
printf 'i am so unhappy about my father\n\nmy mother is sad\r\nthe weather, mostly\nok bye\nmy dad, father. why\n' |
  "$lab" explain "$dir/ex.lng" --json >"$dir/out.json" || fail "explain --json: exit $?"
python3 - "$dir/out.json" <<'PY' || fail "explain --json"
import json, sys
r = json.load(open(sys.argv[1]))
assert [e["line"] for e in r] == ["i am so unhappy about my father", "my mother is sad", "the weather, mostly",
                                  "ok bye", "my dad, father. why"], r
first = r[0]
assert first["working_line"] == " I AM SO UNHAPPY ABOUT MY FATHER " and not first["random"], first
assert first["winners"] == [{"keyword": "i am", "file_line": 10, "chance": 0.5},
                            {"keyword": "unhappy", "file_line": 14, "chance": 0.25},
                            {"keyword": "my", "file_line": 16, "chance": 0.25}], first["winners"]
assert [(s["keyword"], s["file_line"]) for s in first["shadowed"]] == [("father", 19)], first["shadowed"]
assert "shares a blank" in first["shadowed"][0]["why"], first["shadowed"]
assert [(w["keyword"], w["chance"]) for w in r[1]["winners"]] == [("sad", 1)], r[1]
assert [s["keyword"] for s in r[1]["shadowed"]] == ["my", "mother"], r[1]
assert all("before the end of \"sad\"" in s["why"] for s in r[1]["shadowed"]), r[1]
assert r[2]["random"] and r[2]["winners"] == [] and r[2]["shadowed"] == [], r[2]
assert r[3]["closing"] and not r[3]["random"] and r[3]["winners"] == [], r[3]
for e in r:
    if not e["random"] and not e["closing"]:
        assert sum(w["chance"] for w in e["winners"]) == 1, e
PY

# A faulty file, a file that is not there and an unknown option are faults.
printf '!Begin General\n' >"$dir/bad.lng"
for args in "$dir/bad.lng hello" "$dir/none.lng hello" "$dir/ex.lng --fast hello"; do
  # shellcheck disable=SC2086
  "$lab" explain $args >/dev/null 2>&1; rc=$?
  [ "$rc" = 2 ] || fail "explain $args: exit $rc, wanted 2"
done
# Behind "--" a line may begin with dashes.
"$lab" explain "$dir/ex.lng" -- "-- i am" | grep -q '^  1     100 %    "i am" (line 10)$' ||
  fail "explain -- \"-- i am\""

[ "$failures" = 0 ] && echo "all explain checks passed"
exit $((failures > 0))
