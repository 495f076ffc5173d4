#!/usr/bin/env bash
# What a sysop meets while setting the door up: the installed language file found from another
# folder, an unknown TERM, and a tcp: port that waits for its caller.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}" "${ZARN_BINARY_DIR:?}"
command -v tmux >/dev/null || fail "tmux is missing"

# Installed to a prefix of its own, run from a folder without Zarn.Lng.
prefix=$scratch/prefix
cmake --install "$ZARN_BINARY_DIR" --strip --prefix "$prefix" >/dev/null || fail "cmake --install"
[ -f "$prefix/share/zarn/Zarn.Lng" ] || fail "no share/zarn/Zarn.Lng in the prefix"
for file in share/doc/zarn/README.md share/doc/zarn/door-guide.md share/man/man1/zarn.1.gz lib/systemd/system/zarn.socket; do
  [ -f "$prefix/$file" ] || fail "no $file in the prefix"
done
readelf -S "$prefix/bin/zarn" | grep -qE '\.(symtab|debug_)' && fail "cmake --install --strip left the symbols in"
mkdir "$scratch/elsewhere"
(cd "$scratch/elsewhere" && printf 'bye\n\n' | "$prefix/bin/zarn" /p0 /l- >out.txt 2>err.txt; echo $? >rc)
[ "$(cat "$scratch/elsewhere/rc")" = 0 ] || fail "installed: exit $(cat "$scratch/elsewhere/rc"): $(cat "$scratch/elsewhere/out.txt")"
grep -q '^\*\*\* Parsing language file\.\.\. Done!$' "$scratch/elsewhere/out.txt" || fail "installed: the language file was not read"
# The workbench finds the installed file by its name too, and names the file it read.
lab_out=$(cd "$scratch/elsewhere" && "$prefix/bin/zarn-lab" check Zarn.Lng 2>&1)
[ $? -le 1 ] || fail "installed zarn-lab check: $lab_out"
talk=$(cd "$scratch/elsewhere" && printf 'I feel lost\nbye\n' | "$prefix/bin/zarn-lab" chat Zarn.Lng --seed 1 2>&1) ||
  fail "installed zarn-lab chat: $talk"
[ "$(tail -n 1 <<<"$talk")" = "$(sed -n '/^!Begin General/{n;n;p;q}' "$prefix/share/zarn/Zarn.Lng" | sed 's/@U/friend/')" ] ||
  fail "installed zarn-lab chat did not end with the installed farewell: $talk"
report=$(cd "$scratch/elsewhere" && printf 'I feel lost\n' | "$prefix/bin/zarn-lab" coverage Zarn.Lng --json 2>&1)
grep -qF "\"$prefix/bin/../share/zarn/Zarn.Lng\"" <<<"$report" || fail "installed zarn-lab coverage: $report"
# A name that is found nowhere, or a file that cannot be read, is reported with the system's reason.
for command in check chat coverage; do
  out=$(cd "$scratch/elsewhere" && "$prefix/bin/zarn-lab" $command Other.Lng </dev/null 2>&1)
  [ $? = 2 ] && grep -qxF "Other.Lng: error: cannot be opened: No such file or directory" <<<"$out" ||
    fail "zarn-lab $command with a missing file: $out"
  out=$("$prefix/bin/zarn-lab" $command "$scratch" </dev/null 2>&1)
  [ $? = 2 ] && grep -qxF "$scratch: error: cannot be opened: Is a directory" <<<"$out" ||
    fail "zarn-lab $command with a folder: $out"
done
# Zarn.Lng in the current folder still comes first (this one is refused for its empty section),
# and /f wins over both.
printf '!Begin General\nbye\nBye.\nAgain?\nKim\nGuest\nBoard\n!End\n!Begin Response\n!End\n!Begin RandomResponse\n!End\n!Begin Personal\n!End\n' \
  >"$scratch/elsewhere/Zarn.Lng"
(cd "$scratch/elsewhere" && "$prefix/bin/zarn" /p0 /l- </dev/null >out2.txt 2>&1)
grep -q 'No random responses' "$scratch/elsewhere/out2.txt" || fail "the current folder's Zarn.Lng was not used: $(cat "$scratch/elsewhere/out2.txt")"
(cd "$scratch/elsewhere" && "$prefix/bin/zarn" /p0 /fNoSuch.Lng >out3.txt 2>&1; echo $? >rc3)
[ "$(cat "$scratch/elsewhere/rc3")" = 10 ] && grep -q 'ERROR: Language file "NoSuch.Lng" not found\.  Type ZARN alone for help\.' "$scratch/elsewhere/out3.txt" ||
  fail "/f with a missing file: $(cat "$scratch/elsewhere/out3.txt")"
# A copy of the program without the installed file says what the seed said.
mkdir -p "$scratch/bare/bin" && cp "$prefix/bin/zarn" "$scratch/bare/bin/"
(cd "$scratch/bare" && ./bin/zarn /p0 >out.txt 2>&1; echo $? >rc)
[ "$(cat "$scratch/bare/rc")" = 10 ] || fail "without any language file: exit $(cat "$scratch/bare/rc")"
grep -qx 'ERROR: Language file "Zarn.Lng" not found.  Type ZARN alone for help.' "$scratch/bare/out.txt" ||
  fail "the not-found message changed: $(cat "$scratch/bare/out.txt")"

# An unknown TERM: a plain transcript on the terminal, and one line of warning on stderr.
cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
session=zarn-setup-$$
at_exit "tmux kill-session -t $session 2>/dev/null"
tmux new-session -d -s "$session" -x 80 -y 25 -c "$scratch" "bash --norc --noprofile"
screen() { tmux capture-pane -p -t "$session"; }
shows() { screen | grep -qF -- "$1"; }
tmux send-keys -t "$session" "TERM=no-such-terminal $ZARN /p0 /l- /ss0 /sm0 /sx0 /j 'Hello.' 2>term.err; echo EXIT=\$?" Enter
wait_for 15 shows "*** Local Mode Established" || { screen; fail "unknown TERM: no transcript on the terminal"; }
tmux send-keys -t "$session" Escape
wait_for 15 shows "EXIT=0" || { screen; fail "unknown TERM: the program did not end on Esc"; }
shows "NOCHAT" && fail "unknown TERM: a status line was drawn"
[ "$(wc -l <"$scratch/term.err")" = 1 ] && grep -q 'TERM=no-such-terminal' "$scratch/term.err" ||
  fail "unknown TERM: stderr holds: $(cat "$scratch/term.err")"

# tcp:HOST:PORT: the screen says where Zarn waits until the caller is there.
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
tmux send-keys -t "$session" "clear; ZARN_COM1=tcp:127.0.0.1:$port $ZARN /p1 /l- /ss0 /sm0 /sx0 2>tcp.err; echo EXIT=\$?" Enter
wait_for 15 shows "*** Waiting for a caller on 127.0.0.1:$port" || { screen; fail "no notice of the wait"; }
shows "NOCHAT" && fail "the status line stood there before the caller"
/usr/bin/python3 - "$port" <<'PY' || fail "the caller's side"
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
time.sleep(0.5)
s.sendall(b"bye\r\r")
s.settimeout(10)
while s.recv(4096):
    pass
PY
wait_for 15 shows "EXIT=0" || { screen; fail "the tcp call did not end with 0"; }
shows "*** A caller is connected" || { screen; fail "no notice of the caller"; }
grep -qE "AddressSanitizer|runtime error" "$scratch/tcp.err" "$scratch/term.err" && fail "sanitizer"
echo "door set-up: ok"
