#!/usr/bin/env bash
# A caller sends escape sequences aimed at the sysop's terminal; the sysop watches in tmux. The
# terminal must execute none of them: the title, the screen, the alternate screen stay as they were.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
session=zarn-hostile-$$
at_exit "tmux kill-session -t $session 2>/dev/null"
tmux new-session -d -s "$session" -x 80 -y 25 -c "$scratch" "bash --norc --noprofile"
tmux set-option -t "$session" remain-on-exit on >/dev/null
tmux set-option -t "$session" allow-rename on >/dev/null 2>&1
tmux set-option -t "$session" set-clipboard off >/dev/null 2>&1
tmux select-pane -t "$session" -T calm
screen() { tmux capture-pane -p -t "$session"; }
shows() { screen | grep -qF -- "$1"; }
tmux send-keys -t "$session" "cd $scratch && ZARN_COM1=tcp:127.0.0.1:$port $ZARN /p1 /nuDana_Lee /ss0 /sm0 /sx0 2>stderr.out; echo EXIT=\$?" Enter

/usr/bin/python3 - "$port" <<'PY' || fail "the caller's side"
import socket, sys, time
sys.path.insert(0, __import__("os").environ["ZARN_SOURCE_DIR"] + "/tests/system/lib")
from zarnwire import connect_with_retry
s = connect_with_retry(int(sys.argv[1]), 10)
evil = (b"\x1b]0;owned\x07\x1b]2;owned\x1b\\\x1b[2J\x1b[H\x1bc\x1b[?1049h\x1b[?25l\x1b[5m\x1b[8m"
        b"\x1b[6n\x1bP+q544e\x1b\\\x9b2J\x1b(0qqqq\x1b#8\x0e")
s.sendall(b"I feel " + evil + b" fine\r\r")
# The reply to the first line has begun (its colour follows the echo) before the second goes.
seen, deadline = b"", time.time() + 10
s.settimeout(1)
while b"fine\r\n" not in seen and time.time() < deadline:
    try:
        seen += s.recv(4096)
    except socket.timeout:
        pass
s.sendall(b"bye\r\r")
s.settimeout(10)
while s.recv(4096):
    pass
PY
wait_for 15 shows "EXIT=0" || { screen; fail "the program did not end with 0"; }
shows "Zarn - BBS Sysop Emulation" || { screen; fail "the screen was cleared"; }
shows " fine" || { screen; fail "the caller's words are not shown"; }
[ "$(tmux display -p -t "$session" '#{pane_title}')" = calm ] || fail "the caller set the title: $(tmux display -p -t "$session" '#{pane_title}')"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "the caller switched the screen"
[ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "the caller hid the cursor"
screen | grep -q "qqqq" || { screen; fail "the caller switched the character set"; }
grep -qE "AddressSanitizer|runtime error" "$scratch/stderr.out" && fail "sanitizer: $(head -3 "$scratch/stderr.out")"
# The shell's own line editing still works afterwards.
tmux send-keys -t "$session" "echo AFTER=\$((6*7))" Enter
wait_for 5 shows "AFTER=42" || { screen; fail "the sysop's terminal is not usable afterwards"; }
echo "hostile caller, sysop's screen: ok"
