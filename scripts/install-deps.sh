#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Runs as root on a fresh Debian 12 machine; does nothing when all is there.
# Says what it is about to change before it changes anything.
set -euo pipefail

packages=(
  cmake ninja-build g++ gcc binutils file
  clang libclang-rt-14-dev clang-tidy
  googletest libgtest-dev libbenchmark-dev
  libssl-dev libsqlite3-dev libcli11-dev nlohmann-json3-dev
  pkg-config dpkg-dev
  python3
  doxygen help2man man-db
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
)

need_i386=
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ] && [ -z "$need_i386" ]; then
  exit 0
fi

echo "install-deps: about to"
[ -n "$need_i386" ] && echo "  - add the i386 architecture (for wine32)"
echo "  - update the package lists"
[ "${#missing[@]}" -gt 0 ] && echo "  - install: ${missing[*]}"

if [ -n "$need_i386" ]; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "install-deps: done"
