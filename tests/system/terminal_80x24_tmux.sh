#!/usr/bin/env bash
# A sysop's terminal of 80 x 24, the size ssh, xterm and PuTTY open with: the status line on its
# last row and the conversation above it, the PC screen's top row the one not shown, on the local
# screen and through `zarn-lab attach`. A watcher of 80 x 25 shows the whole PC screen beside
# them. Resizing to 80 x 25 and back draws the screen whole again; 80 x 23 shows the notice.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}" "${ZARN_BINARY_DIR:?}"
LAB="$ZARN_BINARY_DIR/zarn-lab"
cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
server=zarn-80x24-$$
tm() { tmux -L "$server" "$@"; }
at_exit "tmux -L $server kill-server 2>/dev/null"
# A window size of its own for each session: set for all at once, tmux 3.3 falls over at the next.
session() {
  tm new-session -d -s "$1" -x 80 -y "$2" -c "$scratch" "bash --norc --noprofile"
  tm set-option -t "$1" window-size manual >/dev/null
}
tm -f /dev/null start-server \; set -g exit-empty off \; set -g status off
session local 24
[ "$(tm display -p -t local '#{pane_width}x#{pane_height}')" = 80x24 ] || fail "the pane is not 80x24"
screen() { tm capture-pane -p -t "$1"; }
rows_of() { screen "$1" | sed -n "$2,$3p"; }
shows() { screen "$1" | grep -qF -- "$2"; }
all() { for p in local full small; do echo "--- $p"; screen $p; done; }
resize() { tm resize-window -t "$1" -x 80 -y "$2"; }
status_re='^ Dana Lee ■ NOCHAT ■  LOG  ■ (Sun|Mon|Tue|Wed|Thu|Fri|Sat), '
said() { local n; n=$(grep -c '^Zarn: ' "$scratch/Zarn.Log" 2>/dev/null); [ "${n:-0}" -ge "$1" ]; }
status_on() { [[ "$(rows_of "$1" "$2" "$2")" =~ $status_re ]]; }

tm send-keys -t local "clear; ZARN_CONSOLE=$scratch/node.sock $ZARN /p0 /nuDana_Lee /ss0 /sm0 /sx0 /j 'Hello there.' 2>stderr.out; echo EXIT=\$?" Enter
wait_for 15 said 1 || { all; fail "the first sentence never came"; }
wait_for 5 status_on local 24 || { all; fail "80x24: no status line on the last row: '$(rows_of local 24 24)'"; }
shows local "*** Local Mode Established" || { all; fail "80x24: the notices are not on the screen"; }

# Enough of a conversation for the screen to scroll.
for i in 1 2 3 4 5 6; do
  tm send-keys -t local "I feel fine number $i" Enter Enter
  wait_for 15 said $((i + 1)) || { all; fail "no reply to line $i"; }
done

session full 25
session small 24
for pane in full small; do tm send-keys -t $pane "$LAB attach node.sock; echo ATTACH=\$?" Enter; done
wait_for 10 status_on full 25 || { all; fail "the 80x25 watcher shows no status line on row 25"; }
wait_for 10 status_on small 24 || { all; fail "the 80x24 watcher shows no status line on row 24"; }

# Rows 1 to 23 of an 80 x 24 terminal are the PC screen's rows 1 to 23, which the 80 x 25
# watcher shows on its rows 2 to 24.
same_as_full() { [ "$(rows_of "$1" 1 23)" = "$(rows_of full 2 24)" ]; }
wait_for 10 same_as_full local || { all; fail "the local 80x24 screen is not the PC screen without its top row"; }
wait_for 10 same_as_full small || { all; fail "the 80x24 watcher is not the PC screen without its top row"; }

# The conversation goes on scrolling above the status line.
tm send-keys -t local "I feel fine number 7" Enter Enter
wait_for 15 said 8 || { all; fail "no reply to line 7"; }
wait_for 10 shows local "I feel fine number 7" || { all; fail "the new line is not on the local screen"; }
wait_for 10 same_as_full local || { all; fail "after scrolling, the local screen is not the PC screen without its top row"; }
wait_for 10 same_as_full small || { all; fail "after scrolling, the watcher is not the PC screen without its top row"; }
status_on local 24 && [ "$(screen local | grep -c NOCHAT)" = 1 ] || { all; fail "the status line moved or stands twice"; }

# 80 x 25: the whole screen again, at the top left; 80 x 23: the notice; 80 x 24 again.
resize local 25
wait_for 10 status_on local 25 || { all; fail "80x25: no status line on row 25"; }
wait_for 10 eval '[ "$(rows_of local 1 24)" = "$(rows_of full 1 24)" ]' || { all; fail "80x25: not the whole screen"; }
resize local 23
wait_for 10 shows local "Zarn: the sysop's screen needs 80x24; this terminal is 80x23." || { all; fail "80x23: no notice"; }
[ "$(screen local | grep -c '[^ ]')" = 1 ] || { all; fail "80x23: more than the notice"; }
resize local 24
wait_for 10 status_on local 24 || { all; fail "back to 80x24: no status line on row 24"; }
wait_for 10 same_as_full local || { all; fail "back to 80x24: not the screen drawn again"; }
[ "$(screen local | grep -c NOCHAT)" = 1 ] || { all; fail "back to 80x24: the status line stands twice"; }
resize small 25
wait_for 10 status_on small 25 || { all; fail "the watcher at 80x25: no status line on row 25"; }
resize small 24
wait_for 10 same_as_full small || { all; fail "the watcher back at 80x24: not the screen drawn again"; }

# The end: the last text stands on both, and the shell goes on below it.
tm send-keys -t local Escape
wait_for 15 shows local "EXIT=0" || { all; fail "the program did not end with 0"; }
wait_for 10 shows small "ATTACH=0" || { all; fail "the watcher did not end with the call"; }
for pane in local small; do
  done_row=$(screen $pane | grep -n '^\*\*\* ZARN: Done\.$' | cut -d: -f1)
  [ -n "$done_row" ] || { all; fail "$pane: no final notice"; }
  shows $pane NOCHAT && { all; fail "$pane: the status line was left behind"; }
done
shows small "The call on node.sock is over: the sysop pressed Esc (exit code 0)." || { all; fail "the watcher was not told"; }
grep -qE "AddressSanitizer|runtime error" "$scratch/stderr.out" && fail "sanitizer: $(head -3 "$scratch/stderr.out")"
echo "an 80 x 24 terminal: ok"
