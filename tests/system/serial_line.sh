#!/usr/bin/env bash
# A caller on a serial line (a socat pty pair): a conversation, then the far end hangs up.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
command -v socat >/dev/null || fail "socat is missing"
timeout 60 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/serial_line.py" "$scratch" || fail "serial line"
echo "serial line: ok"
