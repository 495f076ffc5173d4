#!/usr/bin/env bash
# A caller on a loopback socket with an ANSI, a plain and an AVATAR terminal: the colours the
# caller's terminal shows (rendered by pyte), the bytes of each colour code, the wrap at 79.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
/usr/bin/python3 -c "import pyte" 2>/dev/null || fail "python3-pyte is missing"
timeout 150 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/remote_screen.py" "$scratch" || fail "remote screens"
