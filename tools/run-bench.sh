#!/usr/bin/env bash
# Runs every benchmark binary in BUILD_DIR.
set -eu
shopt -s nullglob
for b in "$1"/bench_*; do [ -x "$b" ] && "$b"; done
