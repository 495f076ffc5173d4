#!/usr/bin/env bash
# Hostile callers, in parallel: 1 MB without an Enter, floods of Enters, NUL and 0FFh bytes,
# every telnet command and subnegotiation, escape sequences, backspaces on an empty line.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 560 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/hostile.py" "$scratch" || fail "hostile callers"
