#!/usr/bin/env bash
# Every command of the door guide (doc/door-guide.md), taken from the guide and run as written.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}" "${ZARN_BINARY_DIR:?}"
for tool in iconv flock; do command -v $tool >/dev/null || fail "$tool is missing"; done
PYTHONPATH="$ZARN_SOURCE_DIR/tools:$ZARN_SOURCE_DIR/tests/system/lib" timeout 200 \
  /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/door_guide.py" "$scratch"
