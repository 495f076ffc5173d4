#!/usr/bin/env bash
# The program's files over 400 lines and functions over 80, the sizes past which a unit wants a
# split or a line at its top saying why not. Needs universal-ctags. Usage: tools/sizes.sh [ROOT]
set -eu
cd "${1:-$(dirname "$0")/..}"
dirs="startup conversation console language terminal common platform tools/lab"
files=$(find $dirs -name '*.cpp' -o -name '*.h' | sort)
echo "files over 400:"
wc -l $files | awk '$2 != "total" && $1 > 400 {print "  " $1 " " $2}'
echo "functions over 80:"
ctags --c++-kinds=f --fields=+ne -o - $files 2>/dev/null | awk -F'\t' '{
  line = ""; end = ""
  for (i = 4; i <= NF; i++) { if ($i ~ /^line:/) line = substr($i, 6); if ($i ~ /^end:/) end = substr($i, 5) }
  if (line != "" && end != "" && end - line + 1 > 80) print "  " end - line + 1 " " $1 " " $2 }' | sort -rn
