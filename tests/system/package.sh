#!/usr/bin/env bash
# make package builds zarn_<version>_<arch>.deb: lintian finds no error in it, its programs are
# stripped, its dependencies come from the libraries, and it holds the language file, the manual
# pages, the README, the door guide, the copyright file, the changelog and the units. Unpacked into
# a folder of its own, its zarn holds a local conversation from anywhere with the language file
# it brought, and its zarn-lab finds that file too.
. "$(dirname "$0")/lib/common.sh"
: "${ZARN_SOURCE_DIR:?}"
for tool in lintian dpkg-deb readelf man; do command -v $tool >/dev/null || fail "$tool is missing"; done

make -s -C "$ZARN_SOURCE_DIR" package JOBS="${JOBS:-2}" >"$scratch/make.out" 2>&1 || { cat "$scratch/make.out"; fail "make package"; }
version=$(sed -n '1s/^zarn (\([^)]*\)).*/\1/p' "$ZARN_SOURCE_DIR/packaging/debian/changelog.in")
[ "$version" = @ZARN_VERSION@ ] && version=$(sed -n 's/^set(ZARN_VERSION "\(.*\)")$/\1/p' "$ZARN_SOURCE_DIR/packaging/package.cmake")
deb=$ZARN_SOURCE_DIR/build/zarn_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(tail -3 "$scratch/make.out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

lintian --fail-on error "$deb" >"$scratch/lintian.out" 2>&1 || { cat "$scratch/lintian.out"; fail "lintian finds errors"; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), the changelog's $version"
for library in libc6 libstdc++6 libtelnet2 libtinfo6; do
  field Depends | grep -q "\b$library\b" || fail "Depends lacks $library: $(field Depends)"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for file in usr/bin/zarn usr/bin/zarn-lab usr/share/zarn/Zarn.Lng usr/share/man/man1/zarn.1.gz \
    usr/share/man/man1/zarn-lab.1.gz usr/share/doc/zarn/README.md usr/share/doc/zarn/door-guide.md \
    usr/share/doc/zarn/language-files.md usr/share/doc/zarn/copyright usr/share/doc/zarn/changelog.gz \
    usr/lib/systemd/system/zarn.socket usr/lib/systemd/system/zarn@.service; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
for program in zarn zarn-lab; do
  readelf -S "$root/usr/bin/$program" | grep -qE '\.(symtab|debug_)' && fail "/usr/bin/$program is not stripped"
done
cmp -s "$root/usr/share/zarn/Zarn.Lng" "$ZARN_SOURCE_DIR/Zarn.Lng" || fail "the language file is not the shipped one"
MANWIDTH=80 man -l "$root/usr/share/man/man1/zarn.1.gz" 2>/dev/null | grep -q '/c<t><col>' || fail "zarn.1.gz does not render"
zcat "$root/usr/share/doc/zarn/changelog.gz" | head -1 | grep -qF "zarn ($version) " || fail "the changelog is not the package's"
# The units read clean to systemd; only the program itself is not installed on this machine.
verify=$(cd "$root/usr/lib/systemd/system" && systemd-analyze verify --man=no ./zarn.socket ./zarn@.service 2>&1 |
  grep -v 'Command zarn is not executable')
[ -z "$verify" ] || fail "systemd finds fault with the units: $verify"

# From a folder without a language file, the unpacked program finds the one it came with.
mkdir "$scratch/elsewhere"
# The sysop is the caller in local mode: a line, the reply, bye; the end of the keys is Esc, so
# they last until the farewell is said.
said() { local n; n=$(grep -sc '^Zarn: ' "$scratch/elsewhere/Zarn.Log"); [ "${n:-0}" -ge "$1" ]; }
(cd "$scratch/elsewhere" &&
 { printf 'I feel lost in my room\n\n'; wait_for 30 said 1; printf 'bye\n\n'; wait_for 30 said 2; } |
   "$root/usr/bin/zarn" /p0 /ss0 /sm0 /sx0 >out.txt 2>&1
 echo $? >rc)
[ "$(cat "$scratch/elsewhere/rc")" = 0 ] || fail "the unpacked zarn: exit $(cat "$scratch/elsewhere/rc"): $(tail -5 "$scratch/elsewhere/out.txt")"
grep -q '^\*\*\* Parsing language file\.\.\. Done!$' "$scratch/elsewhere/out.txt" || fail "the unpacked zarn read no language file"
grep -q ": I feel lost in my room"$'\r'"$" "$scratch/elsewhere/Zarn.Log" || fail "the conversation is not logged: $(cat -A "$scratch/elsewhere/Zarn.Log")"
[ "$(grep -c '^Zarn: ' "$scratch/elsewhere/Zarn.Log")" -ge 2 ] || fail "no reply and farewell in the log"
out=$(cd "$scratch/elsewhere" && "$root/usr/bin/zarn-lab" check Zarn.Lng 2>&1)
[ $? -le 1 ] || fail "the unpacked zarn-lab check: $out"
talk=$(cd "$scratch/elsewhere" && printf 'I feel lost\nbye\n' | "$root/usr/bin/zarn-lab" chat Zarn.Lng --seed 1 2>&1) ||
  fail "the unpacked zarn-lab chat: $talk"
echo "package: ok"
