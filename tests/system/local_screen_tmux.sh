#!/usr/bin/env bash
# What the sysop sees on an 80 x 25 terminal: the banner above the first notice, code-page glyphs,
# colours, the status line on the bottom row, a caller's escape sequence shown rather than obeyed,
# keys read in the PC's form, and the last screen's text left standing after the end. Also the
# plain transcript when standard output is no terminal.
set -u
demo="${ZARN_SCREEN_DEMO:-${ZARN_BINARY_DIR:?}/zarn-screen-demo}"
[ -x "$demo" ] || { echo "not built: $demo"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing"; exit 1; }

server="zarn-screen-$$"
work="$(mktemp -d)"
trap 'tmux -L "$server" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
t() { tmux -L "$server" "$@"; }
screen_text() { t capture-pane -p -t main; }
row() { screen_text | sed -n "$1p"; }
wait_for() {  # pattern, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen_text | grep -q -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

term=screen-256color
infocmp "$term" >/dev/null 2>&1 || term=screen
t -f /dev/null new-session -d -x 80 -y 25 -s main "env -i PATH=$PATH TERM=$term LANG=C.UTF-8 bash --norc --noprofile"
t set -g status off
wait_for '[#$] *$' 10 || fail "the shell did not start"
t send-keys -t main "PS1='prompt\$ '; clear; echo shell-line; $demo 'Ann Smith'; echo exit=\$?" Enter

wait_for "NOCHAT" 10 || fail "the status line never appeared"
screen="$(screen_text)"
first_notice=$(echo "$screen" | grep -n '^\*\*\* Local Mode Established$' | cut -d: -f1)
banner=$(echo "$screen" | grep -n '^Zarn screen demo$' | cut -d: -f1)
[ -n "$banner" ] && [ -n "$first_notice" ] && [ "$banner" -lt "$first_notice" ] ||
  fail "the banner does not stand above the first notice"
echo "$screen" | grep -q '^shell-line$' || fail "what the shell showed before was wiped"
echo "$screen" | grep -qF 'Boxes ╔══╗ and a square ■, a face ☺ and a heart ♥.' || fail "glyphs not shown"
echo "$screen" | grep -qF "A caller's escape: ←[2J←[31m stays on the screen as glyphs." ||
  fail "the caller's escape sequence was not shown as glyphs"
echo "$screen" | grep -qx 'This line is long enough to be wrapped by the output channel at a word' ||
  fail "the long line was not wrapped after its last blank"
echo "$screen" | grep -qx 'boundary, so that the last word moves.' || fail "the wrapped word did not start the next line"
status="$(row 25)"
[[ "$status" =~ ^\ Ann\ Smith\ ■\ NOCHAT\ ■\ NOLOG\ ■\ (Sun|Mon|Tue|Wed|Thu|Fri|Sat),\ [A-Z][a-z]{2}\ [0-9]{1,2},\ [0-9]{4}\ [0-9]{1,2}:[0-9]{2}:[0-9]{2}\ (am|pm)\ *$ ]] ||
  fail "status line on row 25 reads: '$status'"
# Black on light grey for the status line, colours for the notices and the roles.
coloured="$(t capture-pane -p -e -t main)"
echo "$coloured" | sed -n 25p | grep -q '47m' || fail "the status line is not on light grey"
# Bright white: the bright colour itself, or bold grey on a terminal of eight colours.
echo "$coloured" | grep -F 'Established' | grep -qE $'\e\\[(97m|1m\e\\[37m)' || fail "the notice is not in bright white"
echo "$coloured" | grep -F 'glyphs.' | grep -q $'\e\\[36m' || fail "the caller's text is not in cyan"

# Keys in the PC's form: letters, Alt-L (0,38), F1 (0,59), cursor up (0,72).
t send-keys -t main "xy"
t send-keys -t main Escape l
t send-keys -t main F1 Up
wait_for "xy<0,38><0,59><0,72>" 5 || fail "keys arrived as: $(screen_text | grep xy)"
t send-keys -t main Escape
wait_for "exit=0" 10 || fail "the program did not end on Esc"
screen="$(screen_text)"
done_row=$(echo "$screen" | grep -n '^\*\*\* ZARN: Done\.$' | cut -d: -f1)
[ -n "$done_row" ] || fail "'*** ZARN: Done.' is not on the terminal after the end"
echo "$screen" | grep -q '^Zarn screen demo$' || fail "the screen's text was wiped at the end"
echo "$screen" | grep -qF 'Boxes ╔══╗' || fail "the screen's text was wiped at the end"
echo "$screen" | grep -q 'NOCHAT' && fail "the status line was left behind"
prompt_row=$(echo "$screen" | grep -n '^exit=0$' | cut -d: -f1)
[ -n "$done_row" ] && [ -n "$prompt_row" ] && [ "$prompt_row" -gt "$done_row" ] ||
  fail "the shell does not continue below the last text"
# The terminal's modes are back: the shell echoes what is typed.
t send-keys -t main "echo typed-back" Enter
wait_for "^typed-back$" 5 || fail "the terminal was not given back (no echo)"

# Without a terminal: a plain transcript, no colours, no status line; the end of the keys is Esc.
printf 'hi' | "$demo" > "$work/transcript" 2>&1
expected='Zarn screen demo
banner line two

*** Local Mode Established

Boxes ╔══╗ and a square ■, a face ☺ and a heart ♥.
A caller'"'"'s escape: ←[2J←[31m stays on the screen as glyphs.
This line is long enough to be wrapped by the output channel at a word
boundary, so that the last word moves.
hi
*** ZARN: Done.'
[ "$(cat "$work/transcript")" = "$expected" ] || { fail "transcript differs:"; cat -A "$work/transcript"; }

[ "$failures" -eq 0 ] && echo "all checks passed"
exit "$failures"
