#!/usr/bin/env bash
# Many nodes at once over loopback: load-test.sh [COUNT] [ZARN] [SILENCE_SECONDS]
# COUNT copies of the program (110 by default), ten of them sharing one log and the others each
# with its own, the optimised build/zarn unless ZARN names another.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-110}; silence=${3:-10}
zarn=$(realpath "${2:-$here/build/zarn}")
case $count in ''|*[!0-9]*) echo "the count of copies is a number: $count" >&2; exit 1 ;; esac
[ "$count" -ge 11 ] || { echo "at least 11 copies: ten share a log" >&2; exit 1; }
[ -x "$zarn" ] || { echo "no program at $zarn (run make build)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "the driver needs python3: apt-get install python3" >&2; exit 1; }
# Each copy holds a socket, a log and the language file, and the driver a socket for each.
ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-load-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here/Zarn.Lng" "$work/"
cd "$work"
# Starting a thousand copies and talking to each takes a while on a small machine.
limit=$((120 + count / 4))
timeout $((limit + 60)) python3 "$here/tools/load_driver.py" "$zarn" "$work/Zarn.Lng" "$work" \
  --nodes "$((count - 10))" --sharing 10 --silence "$silence" --timeout "$limit"
