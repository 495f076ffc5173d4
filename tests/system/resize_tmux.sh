#!/usr/bin/env bash
# The sysop's terminal changes its size during a call: 80 x 25, 100 x 40, 60 x 20 and back. Each
# time the whole screen is drawn again: at the top left with the status line on row 25 while it
# fits, a one-line notice while it does not; nothing of the clock or the text lands elsewhere.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
session=zarn-resize-$$
at_exit "tmux kill-session -t $session 2>/dev/null"
tmux new-session -d -s "$session" -x 80 -y 25 -c "$scratch" "bash --norc --noprofile"
tmux set-option -t "$session" window-size manual >/dev/null 2>&1
screen() { tmux capture-pane -p -t "$session"; }
row() { screen | sed -n "$1p"; }
shows() { screen | grep -qF -- "$1"; }
rows() { screen | wc -l; }
resize() { tmux resize-window -t "$session" -x "$1" -y "$2"; }
status_re='^ Dana Lee ■ NOCHAT ■  LOG  ■ (Sun|Mon|Tue|Wed|Thu|Fri|Sat), '

said() { [ "$(grep -c '^Zarn: ' "$scratch/Zarn.Log" 2>/dev/null)" = "$1" ]; }
tmux send-keys -t "$session" "clear; $ZARN /p0 /nuDana_Lee /ss0 /sm0 /sx0 /j 'Hello there.' 2>stderr.out; echo EXIT=\$?" Enter
wait_for 15 said 1 || { screen; fail "the first sentence never came"; }
tmux send-keys -t "$session" "I feel fine" Enter Enter
wait_for 15 said 2 || { screen; fail "no reply"; }
[[ "$(row 25)" =~ $status_re ]] || { screen; fail "80x25: status line reads '$(row 25)'"; }
# The banner stands above where the program's screen began, on the terminal only: what the
# program draws again is its own screen, from the first notice down.
drawn() { screen | sed -n 3,24p; }
before=$(drawn)
echo "$before" | grep -qx "I feel fine" || { screen; fail "the caller's line is not on the screen"; }

check_full() {  # the screen at the top left, the status line on row 25, nothing below
  local size=$1
  wait_for 10 bash -c "tmux capture-pane -p -t $session | sed -n 25p | grep -q NOCHAT" || { screen; fail "$size: status line not on row 25"; }
  [[ "$(row 25)" =~ $status_re ]] || fail "$size: status line reads '$(row 25)'"
  local now
  now=$(drawn)
  [ "$now" = "$before" ] || { diff <(echo "$before") <(echo "$now"); fail "$size: the text was not drawn again as it was"; }
  [ "$(screen | grep -c NOCHAT)" = 1 ] || { screen; fail "$size: the status line stands more than once"; }
  local below
  below=$(screen | sed -n '26,$p' | tr -d ' \n')
  [ -z "$below" ] || { screen; fail "$size: something below the PC screen: '$below'"; }
}

resize 100 40
has_rows() { [ "$(rows)" -eq "$1" ]; }
wait_for 10 has_rows 40 || fail "tmux did not resize to 40 rows"
check_full 100x40
# Nothing stands right of column 80 either.
screen | cut -c81- | grep -q '[^ ]' && { screen; fail "100x40: text right of column 80"; }

resize 60 20
wait_for 10 shows "needs 80x24" || { screen; fail "60x20: no notice"; }
[ "$(screen | grep -c '[^ ]')" = 1 ] || { screen; fail "60x20: more than the one-line notice"; }
[ "$(screen | grep -v '^ *$' | awk '{ print length }')" -le 60 ] || fail "60x20: the notice is wider than the terminal"

resize 80 25
check_full "back to 80x25"

# The program goes on: the caller says goodbye.
tmux send-keys -t "$session" "bye" Enter Enter
wait_for 15 shows "EXIT=0" || { screen; fail "the program did not end with 0"; }
grep -qE "AddressSanitizer|runtime error" "$scratch/stderr.out" && fail "sanitizer: $(head -3 "$scratch/stderr.out")"
echo "resizing the sysop's terminal: ok"
