#!/usr/bin/env bash
# Who may serve and watch a console socket, and where: another user's listener on the path, a
# folder others could write in, the file system calls made after the bind, two copies at once
# on a stale socket, and what a peer's texts do on the sysop's terminal.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}" "${ZARN_BINARY_DIR:?}"
timeout 300 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/console_trust.py" "$scratch" || fail "console trust"
