#!/usr/bin/env bash
# Runs every benchmark binary in BUILD_DIR, then the workbench beside nltk's ELIZA.
set -eu
shopt -s nullglob
for b in "$1"/bench_*; do [ -x "$b" ] && "$b"; done
"$(dirname "$0")/bench-chat.sh" "$1"
