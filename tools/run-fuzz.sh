#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on its seed corpus and with its dictionary
# (fuzz/<target>.dict): run-fuzz.sh BUILD_DIR SECONDS
set -eu
dir=$1; seconds=$2
shopt -s nullglob
for target in "$dir"/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  seeds=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  # The target's dictionary: tokens of its input that a mutation would seldom hit on by itself.
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  echo "fuzz $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "${dict[@]}" "$work" 2>"$work.log" \
    || { tail -n 60 "$work.log"; rm -rf "$work" "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
