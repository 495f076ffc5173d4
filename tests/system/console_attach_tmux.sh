#!/usr/bin/env bash
# A board starts the door headless (the caller's socket as fd:5, standard output a file) with its
# console on a Unix socket. The sysop attaches from an 80 x 25 tmux pane, watches the call, uses
# Alt-L, Alt-C and Esc there, detaches and comes back; a second watcher only watches; a watcher
# that stops reading is dropped without holding up the caller; the socket is 0600 and goes with
# the call.
. "$(dirname "$0")/lib/common.sh"
for tool in tmux telnet python3 pgrep stat; do command -v $tool >/dev/null || fail "$tool is missing"; done
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}" "${ZARN_BINARY_DIR:?}"
LAB="$ZARN_BINARY_DIR/zarn-lab"

cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
server=zarn-attach-$$
tm() { tmux -L "$server" "$@"; }
at_exit "tmux -L $server kill-server 2>/dev/null"
for pane in caller sysop second; do
  rows=25; [ $pane = second ] && rows=26
  tm new-session -d -s $pane -x 80 -y $rows -c "$scratch" "bash --norc --noprofile"
  tm set-option -t $pane remain-on-exit on >/dev/null
done

screen() { tm capture-pane -p -t "$1"; }
shows() { screen "$1" | grep -qF -- "$2"; }
status() { screen "$1" | tail -n 1; }
status_has() { status "$1" | grep -qF -- "$2"; }
log_count() { grep -caF -- "$1" "$scratch/Zarn.Log" 2>/dev/null || true; }
log_has() { [ "$(log_count "$1")" -ge "${2:-1}" ]; }
all() { for p in caller sysop stalled second; do echo "--- $p"; screen $p; done; echo "--- transcript"; cat "$scratch/transcript.txt"; }
lab_pid() { pgrep -P "$(tm display -p -t "$1" '#{pane_pid}')" -f "zarn-lab attach"; }
clock_second() { status sysop | grep -oE '[0-9]+:[0-9]{2}:[0-9]{2} [ap]m' | awk -F'[: ]' '{print ($1 % 12) * 3600 + $2 * 60 + $3}'; }
seconds_passed() { local now; now=$(clock_second); [ -n "$now" ] && [ $(( (now - $1 + 43200) % 43200 )) -ge "$2" ]; }

sock="$scratch/run/node%n.sock"
sock_file="$scratch/run/node.sock"  # no drop file gives a node number here
(cd "$scratch" && ZARN_CONSOLE="$sock" python3 "$ZARN_SOURCE_DIR/tests/system/lib/board.py" port result \
  "$ZARN" /p1 /nuDana_Lee /j "Hello, caller." /ss10 /sm15 /sx5 >transcript.txt 2>stderr.txt) &
board=$!
at_exit "kill $board 2>/dev/null"
wait_for 10 test -s "$scratch/port" || fail "the board did not start"
tm send-keys -t caller "telnet 127.0.0.1 $(cat "$scratch/port")" Enter
wait_for 10 test -S "$sock_file" || { all; fail "no console socket at $sock_file"; }
[ "$(stat -c %a "$sock_file")" = 600 ] || fail "the socket has mode $(stat -c %a "$sock_file")"
[ "$(stat -c %a "$scratch/run")" = 700 ] || fail "the socket's folder has mode $(stat -c %a "$scratch/run")"

tm send-keys -t sysop "$LAB attach --dir $scratch/run" Enter
wait_for 5 shows sysop "$sock_file  no node, caller Dana Lee, keys free" || { all; fail "attach --dir lists nothing"; }
tm send-keys -t sysop "$LAB attach $sock_file; echo ATTACH=\$?" Enter
wait_for 10 status_has sysop "Dana Lee" || { all; fail "no status line on the attached screen"; }
status sysop | grep -qE '^ Dana Lee ■ NOCHAT ■  LOG  ■ [A-Z][a-z]{2}, [A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4} ' \
  || { all; fail "the status line is not the local one: $(status sysop)"; }
# Typing errors may stay in what is typed (a slipped Shift): the screens are compared, not the texts.
first_sentence() { awk 'seen && NF { print; exit } /^\*\*\* Log file opened/ { seen = 1 }' "$scratch/transcript.txt"; }
first_sentence_shown() { local line; line=$(first_sentence); [ -n "$line" ] && shows sysop "$line"; }
wait_for 10 first_sentence_shown || { all; fail "the first sentence is not on the attached screen"; }

# The attached screen shows the lines of the local screen in order, up to the last one (its
# transcript has them all).
same_as_local() {
  python3 - "$scratch/transcript.txt" <(screen sysop | head -24) <<'EOF'
import sys
local = [l.rstrip() for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
shown = [l.rstrip() for l in open(sys.argv[2], encoding="utf-8") if l.strip()]
i = 0
for line in shown:
    while i < len(local) and local[i] != line:
        i += 1
    if i == len(local):
        sys.exit(1)
    i += 1
sys.exit(0 if local[-3:] == shown[-3:] else 1)
EOF
}
tm send-keys -t caller "I feel lost at sea" Enter Enter
wait_for 15 log_has "Zarn: " 2 || { all; fail "no reply to the caller"; }
wait_for 10 same_as_local || { all; fail "the attached screen is not the local one"; }
shows sysop "I feel lost at sea" || { all; fail "the caller's line is not on the attached screen"; }

# Alt-L from the attached terminal switches the log, both ways.
tm send-keys -t sysop M-l
wait_for 5 status_has sysop "NOLOG" || { all; fail "Alt-L did not switch the log off"; }
wait_for 5 log_has "*** Log closed: " || { all; fail "the log was not closed"; }
shows sysop "*** Log file closed" || { all; fail "no notice of the closed log"; }
tm send-keys -t sysop M-l
wait_for 5 status_has sysop " LOG " || { all; fail "Alt-L did not switch the log on"; }
wait_for 5 log_has "*** Log opened: " 2 || { all; fail "the log was not opened again"; }

# Alt-C: real chat, the caller sees the sysop's words; Esc hands back.
tm send-keys -t sysop M-c
wait_for 5 shows sysop "*** REAL SysOp chat entered" || { all; fail "Alt-C did not start real chat"; }
wait_for 3 status_has sysop " CHAT " || { all; fail "the status line does not show CHAT"; }
tm send-keys -t sysop "This is the real sysop" Enter
wait_for 5 shows caller "This is the real sysop" || { all; fail "the caller did not see the sysop's words"; }
tm send-keys -t caller "oh hello" Enter
wait_for 5 shows sysop "oh hello" || { all; fail "the sysop did not see the caller"; }
tm send-keys -t sysop Escape
wait_for 5 shows sysop "*** REAL SysOp chat exited" || { all; fail "Esc did not leave real chat"; }
wait_for 3 status_has sysop "NOCHAT" || { all; fail "the status line still shows CHAT"; }
wait_for 5 log_has "*** REAL SysOp chat exited" || { all; fail "real chat is not logged"; }

# Another copy asked for the same console finds it in use and runs without one.
mkdir "$scratch/other"
cp "$scratch/Zarn.Lng" "$scratch/other/"
printf 'bye\n' | (cd "$scratch/other" && timeout 20 "$ZARN" /p0 "/o$sock_file" /l-) >"$scratch/other.txt" 2>&1
# The notice is as wide as the path makes it: the screen wraps it at 80 columns.
tr -d '\n' <"$scratch/other.txt" | grep -qF "*** Console \"$sock_file\" is in use by another copy - running without one" \
  || { cat "$scratch/other.txt"; fail "a second copy took the console"; }
test -S "$sock_file" || fail "the second copy removed the first one's socket"

# A watcher that stops reading: the caller's echo comes as fast, and the watcher is let go.
# Not under an interactive shell, whose job control would take the stopped watcher's terminal.
tm new-session -d -s stalled -x 80 -y 25 -c "$scratch" \
  "bash --norc --noprofile -c '$LAB attach $sock_file; echo ATTACH=\$?; exec cat'"
wait_for 10 status_has stalled "VIEW ONLY" || { all; fail "the stalled watcher did not attach"; }
stalled_pid=$(lab_pid stalled)
[ -n "$stalled_pid" ] || fail "no attach process in the stalled pane"
kill -STOP "$stalled_pid"
at_exit "kill -CONT $stalled_pid 2>/dev/null"
stalled_at=$(clock_second)
before=$(date +%s%N)
tm send-keys -t caller "where is the shore"
wait_for 5 shows caller "where is the shore" || { all; fail "no echo while a watcher is stalled"; }
echo_ms=$(( ($(date +%s%N) - before) / 1000000 ))
[ $echo_ms -lt 1500 ] || fail "the echo took $echo_ms ms with a stalled watcher"
tm send-keys -t caller Enter Enter
wait_for 20 log_has "Zarn: " 3 || { all; fail "no reply while a watcher is stalled"; }
# By now the stalled watcher's socket is full: the reply alone was dozens of screens.
before=$(date +%s%N)
tm send-keys -t caller "still here"
wait_for 5 shows caller "still here" || { all; fail "no echo once the stalled watcher's socket is full"; }
echo_full_ms=$(( ($(date +%s%N) - before) / 1000000 ))
[ $echo_full_ms -lt 1500 ] || fail "the echo took $echo_full_ms ms with a stalled watcher's socket full"
tm send-keys -t caller Enter Enter
wait_for 20 log_has "Zarn: " 4 || { all; fail "no reply while a watcher is stalled"; }
wait_for 15 seconds_passed "$stalled_at" 5 || { all; fail "the status line's clock stands still"; }
kill -CONT "$stalled_pid"
wait_for 10 shows stalled "ATTACH=1" || { all; fail "the stalled watcher was not dropped"; }
shows stalled "The connection to node.sock was lost." || { all; fail "the dropped watcher was not told"; }

# A second watcher sees the screen without the keys, and is told so.
tm send-keys -t second "$LAB attach $sock_file; echo ATTACH=\$?" Enter
wait_for 10 status_has second "VIEW ONLY" || { all; fail "the second watcher is not marked as watching only"; }
shows second "Watching node.sock only: another sysop has the keys. Ctrl-] detaches." \
  || { all; fail "the second watcher was not told it only watches"; }
shows second "where is the shore" || { all; fail "the second watcher does not see the call"; }
closed=$(log_count "*** Log closed: ")
tm send-keys -t second M-l
from=$(clock_second)
wait_for 10 seconds_passed "$from" 2 || { all; fail "the status line's clock stands still"; }
status_has sysop " LOG " && [ "$(log_count "*** Log closed: ")" = "$closed" ] \
  || { all; fail "a watcher without the keys switched the log"; }
tm send-keys -t second C-]
wait_for 5 shows second "ATTACH=0" || { all; fail "the second watcher did not detach"; }

# Detaching leaves the call running; attaching again shows the screen of the moment.
tm send-keys -t sysop C-]
wait_for 5 shows sysop "ATTACH=0" || { all; fail "Ctrl-] did not detach"; }
shows sysop "Detached from node.sock; the call goes on." || { all; fail "no word of the detach"; }
[ ! -s "$scratch/result" ] && test -S "$sock_file" || { all; fail "detaching ended the call"; }
tm send-keys -t caller "are you still there" Enter Enter
wait_for 20 log_has "Dana Lee: are you still there" || { all; fail "the call does not go on after the detach"; }
tm send-keys -t sysop "clear; $LAB attach $sock_file; echo ATTACH=\$?" Enter
wait_for 10 shows sysop "are you still there" || { all; fail "the screen after re-attaching is not the current one"; }
wait_for 5 status_has sysop "NOCHAT" || { all; fail "no status line after re-attaching"; }
status_has sysop "VIEW ONLY" && fail "the sysop came back without the keys"

# Esc hands real chat back; a second Esc ends the call with exit code 0.
tm send-keys -t sysop M-c
wait_for 5 status_has sysop " CHAT " || { all; fail "Alt-C after re-attaching did not start real chat"; }
tm send-keys -t sysop Escape
wait_for 5 status_has sysop "NOCHAT" || { all; fail "Esc did not hand back"; }
tm send-keys -t sysop Escape
wait_for 10 test -s "$scratch/result" || { all; fail "the second Esc did not end the call"; }
[ "$(cat "$scratch/result")" = 0 ] || fail "the door ended with exit code $(cat "$scratch/result")"
wait_for 5 shows sysop "ATTACH=0" || { all; fail "attach did not end with the call"; }
shows sysop "*** ZARN: Done." || { all; fail "the watcher did not see the final screen"; }
shows sysop "The call on node.sock is over: the sysop pressed Esc (exit code 0)." || { all; fail "no word of how it ended"; }
[ ! -e "$sock_file" ] || fail "the socket is still there after the call"
grep -qE "AddressSanitizer|runtime error" "$scratch/stderr.txt" && { cat "$scratch/stderr.txt"; fail "sanitizer report"; }

# The node number of a drop file names the socket; the sysop's piped keys end the call.
mkdir "$scratch/node"
cp "$scratch/Zarn.Lng" "$scratch/node/"
printf '0\r\n0\r\n0\r\nSome BBS 1.0\r\n1\r\nRobin Vale\r\nrvale\r\n100\r\n45\r\n1\r\n4\r\n' >"$scratch/node/DOOR32.SYS"
mkfifo "$scratch/node/keys"
(cd "$scratch/node" && ZARN_CONSOLE="$sock" timeout 30 "$ZARN" /xDOOR32.SYS <keys >screen.txt 2>&1; echo $? >rc) &
exec 3>"$scratch/node/keys"
wait_for 10 test -S "$scratch/run/node4.sock" || { cat "$scratch/node/screen.txt"; fail "no socket named for node 4"; }
listed=$("$LAB" attach --dir "$scratch/run")
[ "$listed" = "$scratch/run/node4.sock  node 4, caller Robin Vale, keys free" ] || fail "attach --dir lists: $listed"
exec 3>&-
wait_for 10 test -s "$scratch/node/rc" || fail "the node 4 call did not end"
[ "$(cat "$scratch/node/rc")" = 0 ] && [ ! -e "$scratch/run/node4.sock" ] || fail "node 4 left its socket or ended badly"

# Without a console asked for, nothing of it: no socket, no folder, the same files as before.
mkdir "$scratch/plain"
cp "$scratch/Zarn.Lng" "$scratch/plain/"
printf 'bye\n' | (cd "$scratch/plain" && env -u ZARN_CONSOLE timeout 20 "$ZARN" /p0) >/dev/null 2>&1
[ "$(ls -A "$scratch/plain" | tr '\n' ' ')" = "Zarn.Lng Zarn.Log " ] || fail "files without a console: $(ls -A "$scratch/plain")"
echo "console attached over a socket: ok (echo with a stalled watcher: $echo_ms ms, $echo_full_ms ms once its socket is full)"
