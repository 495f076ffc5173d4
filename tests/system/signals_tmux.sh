#!/usr/bin/env bash
# Every signal that ends or stops the program, under a shell that repairs nothing of the terminal:
# each group ends as it must, with the terminal given back and the console socket removed.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 300 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/signals_end.py" "$scratch" || fail "signals"
