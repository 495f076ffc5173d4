#!/usr/bin/env bash
# The board's way: a launcher takes the telnet call and starts the program as a door on the
# caller's socket (fd:5); Debian's telnet client under expect holds the conversation.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
command -v expect >/dev/null || fail "expect is missing"
cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
(cd "$scratch" && timeout 90 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/board.py" port result \
   "$ZARN" /p1 /nuDana_Lee /ss0 /sm0 /sx0 /j "Hi Dana, the sysop here." >screen.out 2>stderr.out) &
board=$!
at_exit "kill $board 2>/dev/null"
wait_for 15 test -s "$scratch/port" || fail "the board did not start"
port=$(cat "$scratch/port")

cat >"$scratch/call.exp" <<EXP
set timeout 20
log_file -noappend $scratch/caller.out
spawn telnet 127.0.0.1 $port
expect "paging the sysop" {} timeout { exit 2 }
expect -ex "\033\\[0;33;1m" {} timeout { exit 3 }
expect "\r\n\r\n" {} timeout { exit 4 }
send "I feel lonely tonight\r\r"
expect -re "lonely tonight\r\n\r\n.*\033\\\\\[0;33;1m.*\r\n\r\n" {} timeout { exit 5 }
send "bye\r\r"
expect "Connection closed by foreign host" {} timeout { exit 6 }
exit 0
EXP
expect "$scratch/call.exp" >/dev/null 2>&1
status=$?
wait_for 15 test -s "$scratch/result" || { tail -c 500 "$scratch/caller.out" | cat -A; cat "$scratch/stderr.out"; fail "the door did not end (telnet step $status)"; }
[ $status -eq 0 ] || { tail -c 500 "$scratch/caller.out" | cat -A; fail "the call stopped at step $status"; }
[ "$(cat "$scratch/result")" = 0 ] || fail "door exit code $(cat "$scratch/result")"
grep -qE "AddressSanitizer|runtime error" "$scratch/stderr.out" && fail "sanitizer: $(head -5 "$scratch/stderr.out")"
grep -q "^Dana Lee: I feel lonely tonight"$'\r'"$" "$scratch/Zarn.Log" || fail "caller's line not logged"
[ "$(grep -c '^Zarn: ' "$scratch/Zarn.Log")" = 3 ] || fail "first sentence, reply and farewell not all logged"
grep -q "Log closed: " "$scratch/Zarn.Log" || fail "no closing stamp"
echo "board door: ok"
