#!/usr/bin/env bash
# Every signal that would end the program, under a shell that repairs nothing of the terminal:
# each is a lost carrier with the terminal given back; SIGTSTP and SIGCONT stop and go on.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 90 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/signals_end.py" "$scratch" || fail "signals"
