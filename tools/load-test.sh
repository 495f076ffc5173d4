#!/usr/bin/env bash
# Many nodes at once over loopback: load-test.sh [ZARN] [NODES] [SHARING] [SILENCE_SECONDS]
# 100 copies with their own logs and 10 sharing one by default, the optimised build/zarn.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zarn=$(realpath "${1:-$here/build/zarn}")
nodes=${2:-100}; sharing=${3:-10}; silence=${4:-10}
[ -x "$zarn" ] || { echo "no program at $zarn (run make build)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "the driver needs python3: apt-get install python3" >&2; exit 1; }
# Each copy holds a socket, a log and the language file; 110 copies fit any default limit.
work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-load-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here/Zarn.Lng" "$work/"
cd "$work"
timeout 300 python3 "$here/tools/load_driver.py" "$zarn" "$work/Zarn.Lng" "$work" \
  --nodes "$nodes" --sharing "$sharing" --silence "$silence"
