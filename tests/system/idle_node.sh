#!/usr/bin/env bash
# A node without a terminal whose caller is silent sleeps; a watcher who attaches sees the time of
# the moment and the clock going on, and when it leaves the node sleeps again.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}" "${ZARN_SOURCE_DIR:?}"
timeout 60 /usr/bin/python3 "$ZARN_SOURCE_DIR/tests/system/lib/idle_node.py" "$scratch"
