#!/usr/bin/env bash
# The caller hangs up while the sysop chats in person, at random moments of the chat: every time
# the program ends with exit code 1 and the log ends with the carrier notice and the closing stamp.
. "$(dirname "$0")/lib/common.sh"
for tool in tmux python3; do command -v $tool >/dev/null || fail "$tool is missing"; done
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"

cp "$ZARN_SOURCE_DIR/Zarn.Lng" "$scratch/"
console=zarn-chat-hangup-$$
at_exit "tmux kill-session -t $console 2>/dev/null"
tmux new-session -d -s "$console" -x 80 -y 25 -c "$scratch" "bash --norc --noprofile"
shows() { tmux capture-pane -p -t "$console" -S -200 | grep -qF -- "$1"; }
sysop() { tmux send-keys -t "$console" "$@"; }
seed=${ZARN_FAULT_SEED:-$RANDOM}
echo "seed $seed"
RANDOM=$seed

for round in 1 2 3 4 5 6; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  log="$scratch/round$round.log"
  tmux send-keys -t "$console" "clear" Enter
  sysop "ZARN_COM1=tcp:127.0.0.1:$port $ZARN /p1 /ss0 /sm0 /sx0 /l$log 2>$scratch/err$round; echo EXIT$round=\$?" Enter
  # The caller: a line, then keys in the chat, then gone at a moment of the test's choosing.
  cat >"$scratch/caller.py" <<PY
import socket, sys, time
deadline = time.time() + 10
while True:
    try:
        c = socket.create_connection(("127.0.0.1", $port), timeout=1)
        break
    except OSError:
        if time.time() > deadline: sys.exit("no program on port $port")
        time.sleep(0.05)
c.sendall(b"I feel lonely\r\r")
open("$scratch/dialled$round", "w").close()
def chat_entered():
    try:
        return b"REAL SysOp chat entered" in open("$log", "rb").read()
    except FileNotFoundError:
        return False
while not chat_entered():
    if time.time() > deadline: sys.exit("no real chat")
    time.sleep(0.02)
for key in b"hello sysop"[: $((RANDOM % 12))]:
    c.send(bytes([key]))
    time.sleep(0.01)
time.sleep($((RANDOM % 400)) / 1000)
c.close()
PY
  python3 "$scratch/caller.py" &
  caller=$!
  wait_for 10 grep -q "^Zarn: " "$log" 2>/dev/null || fail "round $round: no reply"
  sysop M-c
  for i in $(seq $((RANDOM % 4))); do sysop x; done
  wait "$caller" || fail "round $round: the caller failed"
  wait_for 10 shows "EXIT$round=1" || { tmux capture-pane -p -t "$console"; fail "round $round: no exit code 1"; }
  tail_text=$(tail -c 200 "$log" | tr -d '\r'; echo .)
  case "$tail_text" in
    *"*** CARRIER DROPPED"$'\n\n\n'"*** Log closed: "*$'\n\n.') ;;
    *) fail "round $round: the log ends with: $tail_text" ;;
  esac
  grep -q "REAL SysOp chat entered" "$log" || fail "round $round: real chat is not in the log"
  grep -qa "AddressSanitizer\|runtime error" "$scratch/err$round" && fail "round $round: sanitizer report"
done
echo "hang-ups in real chat: ok"
