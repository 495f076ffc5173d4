#!/usr/bin/env bash
# A caller who stops reading and floods the line: Esc and SIGINT end the program at once, the
# status line's clock goes on, and a minute without progress on the line is a lost carrier.
. "$(dirname "$0")/lib/common.sh"
command -v tmux >/dev/null || fail "tmux is missing"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 170 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/stalled.py" "$scratch" || fail "stalled caller"
