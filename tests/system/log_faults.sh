#!/usr/bin/env bash
# A log that stops taking writes (ulimit -f, a full tmpfs, /dev/full): the sysop is told, the
# log is switched off, the call goes on to its normal end.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 120 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/log_faults.py" "$scratch" || fail "log faults"
