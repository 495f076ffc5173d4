#!/usr/bin/env bash
# A language file or a drop file that is a FIFO or a directory (or a link to one) is no such file:
# its message and exit code 10 at once, with nothing sent to anyone.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN:?}"
mkfifo "$scratch/fifo.lng"
mkdir "$scratch/dir.lng"
ln -s "$scratch/fifo.lng" "$scratch/link.lng"
for f in fifo.lng dir.lng link.lng; do
  start=$SECONDS
  rc=0
  (cd "$scratch" && timeout 10 "$ZARN" /p0 "/f$f" </dev/null >"$scratch/out.txt" 2>&1) || rc=$?
  [ "$rc" -eq 10 ] || { cat "$scratch/out.txt"; fail "$f: exit code $rc, not 10"; }
  [ $((SECONDS - start)) -le 2 ] || fail "$f: took $((SECONDS - start)) s"
  grep -qF "ERROR: Language file \"$f\" not found.  Type ZARN alone for help." "$scratch/out.txt" \
    || { cat "$scratch/out.txt"; fail "$f: no not-found message"; }
done
# A drop file nobody writes to would hold the door in its open for ever.
mkfifo "$scratch/DOOR32.SYS"
mkdir "$scratch/door.sys"
ln -s "$scratch/DOOR32.SYS" "$scratch/dorinfo1.def"
for f in DOOR32.SYS door.sys dorinfo1.def; do
  start=$SECONDS
  rc=0
  (cd "$scratch" && timeout 10 "$ZARN" "/x$f" </dev/null >"$scratch/out.txt" 2>&1) || rc=$?
  [ "$rc" -eq 10 ] || { cat "$scratch/out.txt"; fail "drop file $f: exit code $rc, not 10"; }
  [ $((SECONDS - start)) -le 2 ] || fail "drop file $f: took $((SECONDS - start)) s"
  grep -qF "ERROR: Drop file \"$f\" cannot be read: not a regular file." "$scratch/out.txt" \
    || { cat "$scratch/out.txt"; fail "drop file $f: no message"; }
done
echo "a FIFO, a directory and a link to a FIFO, as language and as drop file: exit code 10 at once"
