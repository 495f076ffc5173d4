#!/usr/bin/env bash
# zarn-lab coverage: every part of its report on a small language file fed plain caller lines and
# a conversation log, the same figures in --json, its exit codes, and the goals the shipped file
# meets on the caller lines kept in tests/lab.
set -u
lab="$ZARN_BINARY_DIR/zarn-lab"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Each set has one keyword that the lines below can reach, so that no draw of the scan decides.
cat >"$dir/cov.lng" <<'LNG'
!Begin General
bye
Farewell.
Said that.
Kim Lark
Guest
Harbour
!End
!Begin Response
download failed
download
  Try again later.
i am
  Why are you *?
i told
  What did you tell *?
yes
  Okay.
never said
  Never.
!End
!Begin RandomResponse
Go on.
Tell me more.
Go on.
!End
!Begin Personal
me
you
I
you
!End
LNG

# Two conversations, parted by an empty line. In the first: a keyword, a random reply, the same
# line again (the complaint), an empty echo, a "you," that no pair takes, a catch-all, the
# closing word. In the second, a one-reply set answers twice in a row.
cat >"$dir/calls.txt" <<'TXT'
my download failed
what now
what now
i am
i told you, the file was bad
yes
bye

what now
yes
yes!
TXT

# Two calls in the program's log: real chat and the program's own lines are not the caller's,
# a hang-up ends the first call, and the second caller's name is found anew.
printf '%s\r\n\r\n' \
  '*** Log opened: Wed, Jan 1, 1992 3:05:09 pm' 'Zarn: Hello, what can I do for you?' \
  'Dana Reed: hmm' 'Zarn: Go on.' '*** REAL SysOp chat entered' >"$dir/Zarn.Log"
printf 'yes\r\ni am in chat\r' >>"$dir/Zarn.Log"
printf '%s\r\n\r\n' '*** REAL SysOp chat exited' 'Dana Reed: i am tired' 'Zarn: Why are you tired?' \
  '*** CARRIER DROPPED' '*** Log closed: Wed, Jan 1, 1992 3:09:00 pm' \
  '*** Log opened: Wed, Jan 1, 1992 4:00:00 pm' 'Lee Park: yes' 'Zarn: Okay.' \
  '*** Log closed: Wed, Jan 1, 1992 4:01:00 pm' >>"$dir/Zarn.Log"

out=$("$lab" coverage "$dir/cov.lng" "$dir/calls.txt" "$dir/Zarn.Log" --seed 1); rc=$?
[ "$rc" = 1 ] || fail "coverage: exit $rc, wanted 1 for the empty echo and the unexchanged word"

# expect_line PATTERN: a line of the report matches the extended regular expression.
expect_line() { grep -Eq -- "$1" <<<"$out" || fail "coverage: no line matching «$1» in:
$out"; }
expect_line "13 caller lines in 4 conversations, seed 1"
expect_line "^  keyword set +8 +61\.5 %$"
expect_line "^  random section +3 +23\.1 %$"
expect_line "^  complaint +1 +7\.7 %$"
expect_line "^  closing keyword +1 +7\.7 %$"
expect_line "^  not answered +0 +0\.0 %$"
expect_line "catch-all keywords: 6 of 8, +75\.0 %$"
expect_line "^  line +10 +1  download failed 1$"
expect_line "^  line +13 +2  i am 2 \(catch-all\)$"
expect_line "^  line +15 +1  i told 1$"
expect_line "^  line +17 +4  yes 4 \(catch-all\)$"
# The keywords that never matched are a count unless asked for.
expect_line "^Keywords that never matched: 2; --unmatched lists them$"
grep -q "never said" <<<"$out" && fail "coverage: listed the keywords that never matched unasked"
expect_line "most frequent first: 3$"
# The random lines in order: the one that came twice first.
grep -A2 "most frequent first" <<<"$out" | tail -2 | tr -s ' ' >"$dir/random"
printf ' 2 what now\n 1 hmm\n' | cmp -s - "$dir/random" || fail "coverage: random lines $(cat "$dir/random")"
expect_line "^Replies in which a '\*' got an empty echo: 1$"
expect_line "calls.txt:4  \"i am\" -> \"Why are you\?\" \(line 14\)$"
expect_line "^Replies whose echo left a pair word unexchanged: 1$"
expect_line "calls.txt:5  \"i told you, the file was bad\" -> \"What did you tell you, the file was bad\?\" \(line 16\): you,$"
expect_line "^Reply lines said again within 5 turns: 1$"
expect_line "calls.txt:11  turn 3 repeats turn 2: \"Okay.\" \(line 18\)$"
# Nothing of the chat, and no line of the program, is taken for the caller's.
grep -q "in chat\|Hello, what" <<<"$out" && fail "coverage: took a line that was not the caller's"

out=$("$lab" coverage "$dir/cov.lng" "$dir/calls.txt" "$dir/Zarn.Log" --seed 1 --unmatched)
expect_line "^Keywords that never matched: 2$"
expect_line "^  line +11  download$"
expect_line "^  line +19  never said$"

# The same figures for scripts.
"$lab" coverage "$dir/cov.lng" "$dir/calls.txt" "$dir/Zarn.Log" --seed 1 --json >"$dir/report.json"
python3 - "$dir/report.json" <<'PY' || fail "coverage --json"
import json, sys
r = json.load(open(sys.argv[1]))
want = {"keyword": 8, "random": 3, "complaint": 1, "closing": 1, "none": 0}
assert r["lines"] == 13 and r["conversations"] == 4 and r["answered"] == want, r
assert r["catch_all"] == 6, r["catch_all"]
hits = {k["keyword"]: (k["hits"], k["catch_all"]) for s in r["sets"] for k in s["keywords"]}
assert hits == {"download failed": (1, False), "i am": (2, True), "i told": (1, False), "yes": (4, True)}, hits
assert [k["keyword"] for k in r["never_matched"]] == ["download", "never said"], r["never_matched"]
assert [(l["line"], l["count"]) for l in r["random_lines"]] == [("what now", 2), ("hmm", 1)], r["random_lines"]
assert [e["caller"] for e in r["empty_echo"]] == ["i am"], r["empty_echo"]
assert [(e["caller"], e["word"]) for e in r["unexchanged"]] == [("i told you, the file was bad", "you,")], r["unexchanged"]
assert [(e["turn"], e["earlier_turn"]) for e in r["repeats"]] == [(3, 2)], r["repeats"]
PY

# A word right in front of one exchanged before it loses the blank between them and stays as the
# caller typed it: "you me" comes back as "you you".
printf 'i told you me\n' | "$lab" coverage "$dir/cov.lng" --seed 1 --json >"$dir/adjacent.json"
python3 - "$dir/adjacent.json" <<'PY' || fail "coverage: the word in front of an exchanged one"
import json, sys
r = json.load(open(sys.argv[1]))
assert [(e["reply"], e["word"]) for e in r["unexchanged"]] == [("What did you tell you you?", "you")], r["unexchanged"]
PY

# Lines that two keywords can take: each takes them by its chance, a half where the draw at the
# first match decides, and the catch-all share counts the same halves.
printf 'my download failed\ni am sure, yes\ndownload it, i told you\nyes\n' >"$dir/two.txt"
"$lab" coverage "$dir/cov.lng" "$dir/two.txt" --seed 1 --by-keyword --json >"$dir/by.json"
python3 - "$dir/by.json" <<'PY' || fail "coverage --by-keyword --json"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["answered"]["keyword"] == 4 and r["catch_all"] == 2, (r["answered"], r["catch_all"])
takes = [(k["keyword"], k["line"], k["expected"], [(t["caller"], t["expected"]) for t in k["takes"]]) for k in r["by_keyword"]]
assert takes == [
    ("yes", 17, 1.5, [("yes", 1), ("i am sure, yes", 0.5)]),
    ("download failed", 10, 1, [("my download failed", 1)]),
    ("download", 11, 0.5, [("download it, i told you", 0.5)]),
    ("i am", 13, 0.5, [("i am sure, yes", 0.5)]),
    ("i told", 15, 0.5, [("download it, i told you", 0.5)]),
], takes
assert [k["keyword"] for k in r["never_matched"]] == ["never said"], r["never_matched"]
PY
out=$("$lab" coverage "$dir/cov.lng" "$dir/two.txt" --seed 1 --by-keyword)
expect_line "catch-all keywords: 2 of 4, +50\.0 %$"
grep -A3 "^Lines each keyword takes" <<<"$out" | tail -3 | tr -s ' ' >"$dir/by"
printf ' line 17 yes 1.5 (catch-all)\n 1 yes\n 0.5 i am sure, yes\n' | cmp -s - "$dir/by" || fail "coverage --by-keyword: $(cat "$dir/by")"

# Clean lines give exit code 0; standard input is read when no input is named.
printf 'my download failed\ni told me a story\nbye\n' | "$lab" coverage "$dir/cov.lng" --seed 2 >"$dir/clean"; rc=$?
[ "$rc" = 0 ] || { fail "coverage of clean lines: exit $rc"; cat "$dir/clean"; }
grep -q "3 caller lines in 1 conversation," "$dir/clean" || fail "coverage from standard input: $(head -1 "$dir/clean")"
# A faulty file, an input that cannot be read and an unknown option are faults.
printf '!Begin General\n' >"$dir/bad.lng"
for args in "$dir/bad.lng $dir/calls.txt" "$dir/cov.lng $dir/none.txt" "$dir/cov.lng $dir/calls.txt --fast"; do
  # shellcheck disable=SC2086
  "$lab" coverage $args >/dev/null 2>&1; rc=$?
  [ "$rc" = 2 ] || fail "coverage $args: exit $rc, wanted 2"
done

# The shipped file on the caller lines kept for it: under 10 % of the lines to the random
# replies, under 25 % of the keyword replies from catch-alls, no empty echo, no unexchanged pair
# word, no reply line again within five turns.
for seed in 1 2 3 4 5; do
  "$lab" coverage "$ZARN_SOURCE_DIR/Zarn.Lng" "$ZARN_SOURCE_DIR/tests/lab/callers.txt" --seed $seed --json >"$dir/shipped.json"
  rc=$?
  python3 - "$dir/shipped.json" <<'PY' || { fail "the shipped file misses its goals with seed $seed (exit $rc)"; }
import json, sys
r = json.load(open(sys.argv[1]))
a = r["answered"]
assert r["lines"] >= 300, r["lines"]
assert a["random"] < 0.10 * r["lines"], a
assert r["catch_all"] < 0.25 * a["keyword"], (r["catch_all"], a["keyword"])
assert not r["empty_echo"] and not r["unexchanged"], (r["empty_echo"], r["unexchanged"])
assert not r["repeats"], r["repeats"]
PY
  [ "$rc" = 0 ] || fail "coverage of the shipped file: exit $rc"
done

# The lines it was tuned on besides, and the lines kept apart from its tuning: the goals that
# hold there too (the held-out lines still fall to the random replies more often, and a set hit
# twice in a row can say a line again).
for seed in 1 2 3; do
  for set in tuning:0.10 unseen:1; do
    name=${set%%:*} random_share=${set#*:}
    "$lab" coverage "$ZARN_SOURCE_DIR/Zarn.Lng" "$ZARN_SOURCE_DIR/tests/lab/callers-$name.txt" --seed $seed --json >"$dir/$name.json"
    rc=$?
    python3 - "$dir/$name.json" "$random_share" <<'PY' || fail "the shipped file misses its goals on callers-$name.txt with seed $seed (exit $rc)"
import json, sys
r = json.load(open(sys.argv[1]))
a = r["answered"]
assert r["lines"] >= 200, r["lines"]
assert a["random"] < float(sys.argv[2]) * r["lines"], a
assert r["catch_all"] < 0.25 * a["keyword"], (r["catch_all"], a["keyword"])
assert not r["empty_echo"] and not r["unexchanged"], (r["empty_echo"], r["unexchanged"])
PY
    [ "$rc" = 0 ] || fail "coverage of the shipped file on callers-$name.txt: exit $rc"
  done
done

# The fresh sets, each written by someone who never saw the file: the goals hold there too.
for seed in 1 2 3 4 5; do
  for fresh in fresh-1 fresh-2; do
    "$lab" coverage "$ZARN_SOURCE_DIR/Zarn.Lng" "$ZARN_SOURCE_DIR/tests/lab/$fresh/callers.txt" --seed $seed --json >"$dir/fresh.json"
    rc=$?
    python3 - "$dir/fresh.json" <<'PY' || fail "the shipped file misses its goals on $fresh with seed $seed (exit $rc)"
import json, sys
r = json.load(open(sys.argv[1]))
a = r["answered"]
assert r["lines"] >= 300, r["lines"]
assert a["random"] < 0.10 * r["lines"], a
assert not r["empty_echo"] and not r["unexchanged"], (r["empty_echo"], r["unexchanged"])
assert not r["repeats"], r["repeats"]
PY
  done
done

# What the shipped file says to lines of a few kinds, by the language-file line of each reply:
# only the closing keyword ends a call, so no reply asks for it; a greeting word takes only a
# line that is a greeting; a caller who tests whether the sysop is real never gets the same
# answer twice; a short answer to the sysop's question is taken as one; a question that names
# no topic, and a lone word of reaction, still get a keyword's reply; a word that belongs to
# another topic (a beep, a number, "i live by", "static") does not answer a line about
# something else.
cat >"$dir/greeting-in-a-line.txt" <<'TXT'
yo, is the game down?
hey, my download keeps failing
hi, new user here
hello? is anyone there?
hey loser
evening sysop, got a minute?
TXT
printf 'hi\nhey\nhello\nevening\n' >"$dir/greetings.txt"
cat >"$dir/tester.txt" <<'TXT'
are you a real person or a program?
prove it
ok what's 12 times 7?
that took you a while
what did i say two lines ago?
say something a computer couldn't say
still not convinced
a program could look that up
i give up
TXT
cat >"$dir/short-answers.txt" <<'TXT'
about 40
i'm 55
two years now
sort of
TXT
cat >"$dir/questions.txt" <<'TXT'
how do you keep up with all the mail
how does the time bank work
why does it keep asking for my password
where would i find the rules
when did the board start
who else calls this late
what kind of modem should i get
what do you think of the new menus
is there a limit on messages
TXT
printf 'oh\nwonderful\ndarn\nkewl\nha\nnight\n' >"$dir/reactions.txt"
cat >"$dir/elsewhere.txt" <<'TXT'
the microwave is beeping, hang on
i am 73 years old and new at this
i live by myself since my wife passed
this is razor from the static crew
TXT
for seed in 1 2 3 4 5; do
  for set in greeting-in-a-line greetings tester short-answers questions reactions elsewhere; do
    "$lab" coverage "$ZARN_SOURCE_DIR/Zarn.Lng" "$dir/$set.txt" --seed $seed --json --transcript >"$dir/$set.json"
  done
  python3 - "$ZARN_SOURCE_DIR/Zarn.Lng" "$dir" <<'PY' || fail "the shipped file's answers by kind of line, seed $seed"
import json, os, sys
lng, out = sys.argv[1], sys.argv[2]
lines = open(lng, encoding="latin-1").read().split("\n")
start = lines.index("!Begin Response")
closing = lines[lines.index("!Begin General") + 1].strip().lower()
# each set's reply lines, by the keywords above them
sets, keywords, replies, in_random = [], [], [], False
for n, text in enumerate(lines[start + 1:], start + 2):
    if text.lower().startswith("!end"):
        break
    if not text.strip() or text.startswith(";"):
        continue
    if text[0] in " \t":
        replies.append((n, text.strip()))
    else:
        if replies:
            sets.append((keywords, replies))
            keywords, replies = [], []
        keywords.append(text.strip().lower())
sets.append((keywords, replies))
asks_to_type = [r for _, rs in sets for _, r in rs if "type " + closing in r.lower()]
assert not asks_to_type, asks_to_type
greeting = {n for k, rs in sets if {"hi", "hey", "hello", "evening"} & set(k) for n, _ in rs}
def transcript(name):
    return json.load(open(os.path.join(out, name + ".json")))
r = transcript("greeting-in-a-line")
assert not [t for t in r["transcript"] if t["reply_line"] in greeting], r["transcript"]
r = transcript("greetings")
assert all(t["reply_line"] in greeting for t in r["transcript"]), r["transcript"]
for name in ("tester", "short-answers", "questions", "reactions"):
    r = transcript(name)
    assert r["answered"]["random"] == 0, r["random_lines"]
    said = [t["reply"] for t in r["transcript"]]
    assert name != "tester" or len(set(said)) == len(said), said
def replies_of(keyword):
    return {n for k, rs in sets if keyword in k for n, _ in rs}
r = transcript("elsewhere")
for t, keyword in zip(r["transcript"], ("still beeping", "73s", "i live by", "noise on the line")):
    assert t["reply_line"] not in replies_of(keyword), (t, keyword)
PY
done

[ "$failures" = 0 ] && echo "all coverage checks passed"
exit $((failures > 0))
