#!/usr/bin/env bash
# A caller on telnet talks to the program; the sysop, at the 80 x 25 console in tmux, breaks in
# with Alt-C, chats in person, hands back with Esc; the caller hangs up. The log holds all of it.
. "$(dirname "$0")/lib/common.sh"
for tool in tmux telnet ss python3; do command -v $tool >/dev/null || fail "$tool is missing"; done
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"

cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
console=zarn-console-$$
caller=zarn-caller-$$
at_exit "tmux kill-session -t $console 2>/dev/null; tmux kill-session -t $caller 2>/dev/null"
for s in $console $caller; do
  tmux new-session -d -s "$s" -x 80 -y 25 -c "$scratch" "bash --norc --noprofile"
  tmux set-option -t "$s" remain-on-exit on >/dev/null
done

screen() { tmux capture-pane -p -t "$1"; }
shows() { screen "$1" | grep -qF -- "$2"; }
status_has() { screen "$console" | sed -n 25p | grep -qF -- "$1"; }
log_has() { grep -qaF -- "$1" "$scratch/Zarn.Log" 2>/dev/null; }
listening() { ss -ltn "sport = :$port" | grep -q LISTEN; }
sysop() { tmux send-keys -t "$console" "$@"; }
dial() { tmux send-keys -t "$caller" "$@"; }
both() { echo "--- console"; screen "$console"; echo "--- caller"; screen "$caller"; }

sysop "cd $scratch && ZARN_COM1=tcp:127.0.0.1:$port $ZARN /p1 /g0 /nuRobin_Vale /ss0 /sm0 /sx0; echo EXIT=\$?" Enter
wait_for 10 listening || { both; fail "the program does not wait on port $port"; }
dial "telnet 127.0.0.1 $port" Enter
wait_for 10 status_has "Robin Vale" || { both; fail "no status line once the caller is on"; }
wait_for 5 status_has " LOG " || { both; fail "the log is not on"; }

# A second copy of the program on another node finds the log taken and runs without one.
printf '' | (cd "$scratch" && timeout 20 "$ZARN" /p0) >"$scratch/other-node.txt" 2>&1
grep -qF '*** Unable to open log file - open on other node?"Zarn.Log".' "$scratch/other-node.txt" \
  || { cat "$scratch/other-node.txt"; fail "a second copy opened the log"; }

dial "I feel lonely tonight" Enter Enter
wait_for 15 log_has "Robin Vale: I feel lonely tonight" || { both; fail "the caller's line is not logged"; }
wait_for 15 log_has "Zarn: " || { both; fail "no reply"; }

sysop M-c
wait_for 5 shows "$console" "*** REAL SysOp chat entered" || { both; fail "Alt-C did not start real chat"; }
wait_for 3 status_has " CHAT " || { both; fail "status line does not show CHAT"; }
sysop "This is the real sysop" Enter
wait_for 5 shows "$caller" "This is the real sysop" || { both; fail "the caller did not see the sysop"; }
dial "oh hello" Enter
wait_for 5 shows "$console" "oh hello" || { both; fail "the sysop did not see the caller"; }
wait_for 5 log_has "oh hello" || { both; fail "the caller's keys are not logged"; }
sysop Escape
wait_for 5 shows "$console" "*** REAL SysOp chat exited" || { both; fail "Esc did not leave real chat"; }
wait_for 3 status_has "NOCHAT" || { both; fail "status line still shows CHAT"; }

# The caller hangs up: telnet's escape, then quit.
dial C-]
wait_for 5 shows "$caller" "telnet>" || { both; fail "no telnet prompt"; }
dial "quit" Enter
wait_for 10 shows "$console" "*** CARRIER DROPPED" || { both; fail "the hang-up went unnoticed"; }
wait_for 5 shows "$console" "EXIT=1" || { both; fail "exit code is not 1"; }

# The log in order, byte for byte where it matters: the sysop's Enter and the caller's are line
# ends, so that the log reads as the chat went; the chat stands between the reply and the carrier notice, then the closing stamp.
python3 - "$scratch/Zarn.Log" <<'EOF' || { cat -A "$scratch/Zarn.Log"; fail "the log is not as expected"; }
import re, sys
log = open(sys.argv[1], "rb").read()
stamp = rb"[A-Z][a-z]{2}, [A-Z][a-z]{2} \d{1,2}, \d{4} \d{1,2}:\d\d:\d\d [ap]m"
pattern = (rb"\r\n\*\*\* Log opened: " + stamp + rb"\r\n\r\n"
           rb"Robin Vale: I feel lonely tonight\r\n\r\n"
           rb"Zarn: [^\r\n]+\r\n\r\n"
           rb"\*\*\* REAL SysOp chat entered\r\n\r\n"
           rb"This is the real sysop\r\noh hello\r\n"
           rb"\*\*\* REAL SysOp chat exited\r\n\r\n"
           rb"\*\*\* CARRIER DROPPED\r\n\r\n"
           rb"\r\n\*\*\* Log closed: " + stamp + rb"\r\n\r\n")
sys.exit(0 if re.fullmatch(pattern, log) else 1)
EOF
mode=$(stat -c %a "$scratch/Zarn.Log")
[ "$mode" = 600 ] || fail "the log was created with mode $mode"
echo "real chat over telnet in tmux: ok"
