#!/usr/bin/env bash
# A caller on a UTF-8 terminal over telnet, rendered by a terminal emulator (pyte).
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
/usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/utf8_caller.py" "$scratch"
