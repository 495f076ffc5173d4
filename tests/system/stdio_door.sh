#!/usr/bin/env bash
# A door run on the caller's own terminal (ZARN_COM1=stdio), through a pty: nothing but the
# conversation on the caller's side; banner, usage, errors and the sysop's screen on stderr.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
/usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/stdio_door.py" "$scratch"
