#!/usr/bin/env bash
# The console served wherever the program waits: a watcher who attaches while a tcp: port waits
# for its caller, and one who opens real chat and leaves it with nobody at the keyboard.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 120 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/console_serving.py" "$scratch" || fail "console serving"
