#!/usr/bin/env bash
# Zarn as a telnet service without a board: the command line of packaging/systemd/zarn@.service,
# one copy per caller as zarn.socket's Accept=yes has it, run by systemd-socket-activate --accept
# on a loopback port. Two telnet clients call at once: each is put in character mode by Zarn's own
# offers, holds a conversation and is let go; one copy writes the shared log, the other says the
# log is open on another node.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
for tool in systemd-socket-activate expect telnet; do command -v $tool >/dev/null || fail "$tool is missing"; done
units=$ZARN_SOURCE_DIR/packaging/systemd
grep -qx 'Accept=yes' "$units/zarn.socket" || fail "zarn.socket does not accept each caller itself"

# The service's environment and command line, as the unit has them, with the program and the log
# folder put where this test has them.
mkdir "$scratch/log"
environment=()
while IFS= read -r line; do environment+=(-E "${line#Environment=}"); done < <(grep '^Environment=' "$units/zarn@.service")
exec_start=$(sed -n 's/^ExecStart=//p' "$units/zarn@.service")
[ "${exec_start%% *}" = zarn ] || fail "ExecStart does not start zarn: $exec_start"
read -r -a command <<<"${exec_start#zarn }"
command=("$ZARN" "${command[@]//\/var\/log\/zarn/$scratch/log}")
[ "${#environment[@]}" -ge 2 ] && [ "${command[*]}" != "$ZARN" ] || fail "nothing read from the unit"
cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$scratch" && exec systemd-socket-activate --accept -l "127.0.0.1:$port" "${environment[@]}" "${command[@]}" \
  >screens.out 2>&1) &
service=$!
at_exit "kill $service 2>/dev/null"

# The clients tell what they are sent and answer (toggle options), from a .telnetrc of their own.
printf '127.0.0.1\n toggle options\n' >"$scratch/.telnetrc"
cat >"$scratch/calls.exp" <<EXP
set timeout 30
proc dial {name} {
  global spawn_id
  for {set i 0} {\$i < 50} {incr i} {
    spawn telnet 127.0.0.1 $port
    expect {
      "Connected to" {
        # Zarn's offers, the last of them a DO BINARY: the client takes each key from now on.
        expect "RCVD DO BINARY" { return \$spawn_id } timeout { exit 7 }
      }
      "refused" { wait; after 100 }
      timeout { exit 2 }
    }
  }
  exit 3
}
proc talk {id line} {
  # A line, Enter twice; the reply comes in the sysop's colour behind the echo.
  send -i \$id "\$line\r"
  send -i \$id "\r"
  expect -i \$id -re "\$line\r\n\r\n.*\033\\\\\[0;33;1m(.*)\r\n\r\n" {} timeout { exit 4 }
}
log_file -noappend $scratch/callers.out
set first [dial first]
log_file
log_file -noappend $scratch/first.out
talk \$first "I feel sad about my job"
log_file
log_file -noappend $scratch/second.out
set second [dial second]
talk \$second "I feel lost in the city"
# Both say goodbye at once; each farewell is typed at the unit's own, human pace.
send -i \$first "bye\r\r"
send -i \$second "bye\r\r"
expect -i \$first "Connection closed by foreign host" {} timeout { exit 5 }
expect -i \$second "Connection closed by foreign host" {} timeout { exit 6 }
exit 0
EXP
HOME=$scratch expect "$scratch/calls.exp" >"$scratch/expect.out" 2>&1
status=$?
[ $status -eq 0 ] || { tail -c 1500 "$scratch/expect.out" | cat -A | tail -30; cat "$scratch/screens.out"; fail "the calls stopped at step $status"; }
grep -qE "AddressSanitizer|runtime error" "$scratch/screens.out" && fail "sanitizer: $(head -5 "$scratch/screens.out")"

# Both copies ended as a conversation ends; one of them had the log, the other none.
wait_for 10 test "$(grep -c '^\*\*\* ZARN: Done\.$' "$scratch/screens.out")" = 2 ||
  fail "two copies did not end their calls: $(cat "$scratch/screens.out")"
[ "$(tr -d '\n' <"$scratch/screens.out" | grep -o 'open on other node?"'"$scratch"'/log/zarn.log"' | wc -l)" = 1 ] ||
  fail "the second copy did not find the log held: $(cat "$scratch/screens.out")"
log=$scratch/log/zarn.log
grep -q "^friend: I feel sad about my job"$'\r'"$" "$log" || fail "the first call is not in the log: $(cat -A "$log")"
grep -q "lost in the city" "$log" && fail "the second call got into the held log"
[ "$(grep -c '^\*\*\* Log opened' "$log")" = 1 ] || fail "the log was opened more than once"
# Zarn's offers put each client in character mode with the echo on Zarn's side: each line is
# shown once, as Zarn echoed it, not also by the client.
/usr/bin/python3 - "$scratch" <<'PY' || fail "what the telnet clients showed"
import os, sys
sys.path.insert(0, os.path.join(os.environ["ZARN_SOURCE_DIR"], "tests/system/lib"))
from zarnwire import render
for name, line in (("first", "I feel sad about my job"), ("second", "I feel lost in the city")):
    shown = [l.rstrip() for l in render(open(os.path.join(sys.argv[1], name + ".out"), "rb").read()).display]
    assert sum(l == line for l in shown) == 1, (name, shown[:12])
PY
echo "telnet service: ok"
