#!/usr/bin/env bash
# The sysop sees each key when the caller does: the caller's keys and the sysop's own in real
# chat on the screen in tmux against their arrival at the caller, and the status line's clock
# against the real second.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 120 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/screen_timing.py" "$scratch" || fail "screen timing"
