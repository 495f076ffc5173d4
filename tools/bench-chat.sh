#!/usr/bin/env bash
# zarn-lab chat as a whole program (standard input a file, standard output a file) beside nltk's
# ELIZA answering the same caller lines in the same run: turns per second of each.
# Usage: tools/bench-chat.sh BUILD_DIR [REPEAT]
set -eu
build=$1
repeat=${2:-40}
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=
for c in "$root/../shared/corpus/caller-lines.txt" "$root/../../shared/corpus/caller-lines.txt"; do
  [ -f "$c" ] && corpus=$c && break
done
[ -n "$corpus" ] || { echo "bench-chat: no caller lines found"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in $(seq "$repeat"); do cat "$corpus"; done > "$work/lines"
turns=$(wc -l < "$work/lines")

# The best of three runs of each, the whole process timed.
best() {
  local best_ns=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" < "$work/lines" > "$work/out"
    end=$(date +%s%N)
    local ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  echo "$best_ns"
}
rate() { awk -v t="$turns" -v ns="$1" 'BEGIN { printf "%.0f", t / (ns / 1e9) }'; }

zarn_ns=$(best "$build/zarn-lab" chat "$root/Zarn.Lng" --seed 1)
echo "zarn-lab chat: $turns turns in $((zarn_ns / 1000000)) ms, $(rate "$zarn_ns") turns/s"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if ! "$python" -c 'import nltk.chat.eliza' 2>/dev/null; then
  echo "nltk's ELIZA: not installed (Debian's python3-nltk)"
  exit 0
fi
cat > "$work/eliza.py" <<'PY'
import sys, time
from nltk.chat.eliza import eliza_chatbot
lines = sys.stdin.read().splitlines()
start = time.perf_counter()
out = [eliza_chatbot.respond(line) for line in lines]
took = time.perf_counter() - start
sys.stdout.write("\n".join(out) + "\n")
sys.stderr.write("%d\n" % int(took * 1e9))
PY
peer_ns=$(best "$python" "$work/eliza.py" 2>/dev/null)
loop_ns=$("$python" "$work/eliza.py" < "$work/lines" 2>&1 >/dev/null)
echo "nltk ELIZA: $(rate "$peer_ns") turns/s as a whole program, $(rate "$loop_ns") in its answering loop alone"
awk -v z="$zarn_ns" -v p="$peer_ns" -v l="$loop_ns" \
  'BEGIN { printf "zarn-lab chat: %.1f times the whole program, %.1f times its loop alone\n", p / z, l / z }'
