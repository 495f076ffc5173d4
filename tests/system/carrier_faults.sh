#!/usr/bin/env bash
# 200 hang-ups at random moments (during the highlight text, while listening, inside the three
# seconds after an Enter, while a reply is typed), and SIGHUP, SIGTERM and SIGKILL at such moments,
# twelve programs at a time. The seed changes each run and is printed so a failure can be replayed.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
seed=${ZARN_FAULT_SEED:-$RANDOM}
echo "seed $seed"
timeout 240 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/faults.py" "$scratch" 200 30 "$seed" || fail "carrier faults (seed $seed)"
