#!/usr/bin/env bash
# A sysop runs the program in local mode in an 80 x 25 terminal and talks to it.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"

cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
session=zarn-local-$$
at_exit "tmux kill-session -t $session 2>/dev/null"
tmux new-session -d -s "$session" -x 80 -y 25 -c "$scratch" "bash --norc --noprofile"
tmux set-option -t "$session" remain-on-exit on >/dev/null

screen() { tmux capture-pane -p -t "$session"; }
shows() { screen | grep -qF -- "$1"; }
keys() { tmux send-keys -t "$session" "$@"; }

keys "cd $scratch && $ZARN /p0 /nuDana_Lee_Reed /ss0 /sm0 /sx0; echo EXIT=\$?" Enter
wait_for 10 shows "*** Local Mode Established" || { screen; fail "no local-mode notice"; }
wait_for 5 shows "*** Log file opened" || { screen; fail "log not opened"; }

status() { screen | sed -n 25p; }
wait_for 5 sh -c "tmux capture-pane -p -t $session | sed -n 25p | grep -q 'Dana Lee Reed ■ NOCHAT ■  LOG  ■ '" \
  || { screen; fail "status line: $(status)"; }
first_clock=$(status)
wait_for 4 sh -c "[ \"\$(tmux capture-pane -p -t $session | sed -n 25p)\" != \"$first_clock\" ]" \
  || fail "the clock on the status line does not move"

keys "I feel sad about my job" Enter Enter
wait_for 15 grep -q "^Zarn: " "$scratch/Zarn.Log" || { screen; fail "no reply"; }

keys M-l
wait_for 5 shows "*** Log file closed" || { screen; fail "Alt-L did not close the log"; }
wait_for 3 sh -c "tmux capture-pane -p -t $session | sed -n 25p | grep -q 'NOLOG'" || fail "status line still shows LOG"
keys M-l
wait_for 5 shows "*** Log file opened" || fail "Alt-L did not reopen the log"
keys M-c
wait_for 5 shows "*** Cannot chat with self!" || { screen; fail "Alt-C in local mode"; }

keys Escape
wait_for 5 shows "*** Exit requested" || { screen; fail "Esc did not end the program"; }
wait_for 5 shows "*** ZARN: Done." || { screen; fail "no closing notice"; }
wait_for 5 shows "EXIT=0" || { screen; fail "exit code is not 0"; }

# The terminal is back in its normal mode: the shell's line editing and echo work.
keys "stty -a | tr ' ' '\\n' | grep -c -x -e echo -e icanon | sed 's/^/MODES=/'" Enter
wait_for 5 shows "MODES=2" || { screen; fail "terminal not restored"; }

grep -q "^Dana Lee Reed: I feel sad about my job" "$scratch/Zarn.Log" || fail "caller's line not in the log"
grep -q "Log closed: " "$scratch/Zarn.Log" || fail "no closing stamp"
echo "local mode in tmux: ok"
