#!/usr/bin/env bash
# Each kind of drop file drives a real call: DOOR32.SYS over an inherited socket, DOOR.SYS and
# DORINFO1.DEF with their COM port mapped by ZARN_COMn; faulty files end with exit code 10.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
PYTHONPATH="$ZARN_SOURCE_DIR/tools" /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/drop_calls.py" "$scratch"
