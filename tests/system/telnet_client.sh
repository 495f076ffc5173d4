#!/usr/bin/env bash
# Debian's telnet client, driven by expect, calls the program on a loopback port: it negotiates,
# the caller's line is echoed and answered, "bye" ends the call, the client sees the port close.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
command -v expect >/dev/null || fail "expect is missing"
command -v telnet >/dev/null || fail "telnet is missing"
cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

(cd "$scratch" && ZARN_COM1=tcp:127.0.0.1:$port "$ZARN" /p1 /nuDana_Lee /ss0 /sm0 /sx0 /j "Hello, what brings you here?" \
   >screen.out 2>stderr.out; echo $? >rc) &
zarn_job=$!
at_exit "kill $zarn_job 2>/dev/null"

cat >"$scratch/call.exp" <<EXP
set timeout 20
log_file -noappend $scratch/caller.out
set connected 0
for {set i 0} {\$i < 50 && !\$connected} {incr i} {
  spawn telnet 127.0.0.1 $port
  expect {
    "Connected to" { set connected 1 }
    "refused" { wait; after 100 }
    timeout { exit 2 }
  }
}
if {!\$connected} { exit 3 }
# The first sentence, in the sysop's colour, ends with an empty line.
expect -ex "\033\\[0;33;1m" {} timeout { exit 4 }
expect "\r\n\r\n" {} timeout { exit 5 }
send "I feel sad about my job\r"
send "\r"
# The reply comes in the sysop's colour after the echo and ends with an empty line.
expect -re "sad about my job\r\n\r\n.*\033\\\\\[0;33;1m(.*)\r\n\r\n" {} timeout { exit 6 }
send "bye\r\r"
expect "Connection closed by foreign host" {} timeout { exit 7 }
exit 0
EXP
expect "$scratch/call.exp" >/dev/null 2>&1
status=$?
wait_for 10 test -s "$scratch/rc" || { tail -c 600 "$scratch/caller.out" | cat -A; fail "the program did not end after the call (telnet step $status)"; }
[ $status -eq 0 ] || { cat "$scratch/caller.out"; fail "the telnet call stopped at step $status"; }
[ "$(cat "$scratch/rc")" = 0 ] || fail "exit code $(cat "$scratch/rc")"
grep -qE "AddressSanitizer|runtime error" "$scratch/stderr.out" && fail "sanitizer: $(head -5 "$scratch/stderr.out")"

log=$scratch/Zarn.Log
grep -q "^Dana Lee: I feel sad about my job"$'\r'"$" "$log" || fail "caller's line not logged as typed"
grep -q "^Dana Lee: bye"$'\r'"$" "$log" || fail "closing keyword not logged"
[ "$(grep -c '^Zarn: ' "$log")" = 3 ] || fail "expected the first sentence, a reply and the farewell in the log"
# The telnet client was put in character mode by the program's offers and shows each line once.
/usr/bin/python3 - "$scratch/caller.out" <<'PY' || fail "what the telnet client showed"
import sys
sys.path.insert(0, "%s/tests/system/lib" % __import__("os").environ["ZARN_SOURCE_DIR"])
from zarnwire import render
lines = [l.rstrip() for l in render(open(sys.argv[1], "rb").read()).display]
assert sum(l == "I feel sad about my job" for l in lines) == 1, lines
assert sum(l == "bye" for l in lines) == 1, lines
PY
echo "telnet client: ok"
