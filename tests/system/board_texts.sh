#!/usr/bin/env bash
# A board that writes UTF-8 (DOOR32.SYS, the command line's names and texts): the log, the status
# line and the caller get them in the code page, or in UTF-8 for a UTF-8 caller.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
PYTHONPATH="$ZARN_SOURCE_DIR/tools" timeout 120 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/board_texts.py" "$scratch"
