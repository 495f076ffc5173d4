#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, or says which are missing.
set -eu
build=(cmake ninja-build g++ pkg-config libncurses-dev libtelnet-dev)
# The Debian package: dpkg-shlibdeps works out its dependencies; the tests check it with lintian.
package=(dpkg-dev)
test=(libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev tmux telnet expect socat python3-pyte strace
  systemd "${package[@]}" lintian)
# The benchmarks also set the workbench beside nltk's ELIZA on the same caller lines; the tests
# and the benchmarks look at the door's calls under strace.
bench=(python3-nltk)
want=("${build[@]}")
[ "${1:-}" = test ] && want+=("${test[@]}")
[ "${1:-}" = package ] && want+=("${package[@]}")
[ "${1:-}" = bench ] && want+=("${test[@]}" "${bench[@]}")
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "These Debian packages are needed and missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
