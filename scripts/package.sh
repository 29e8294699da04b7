#!/usr/bin/env bash
# Builds the Debian package marovane_<version>_<arch>.deb into build/ (or $MAROVANE_BUILD_DIR),
# or into the folder given as the first argument. Its dependencies come from dpkg-shlibdeps.
#   bash scripts/package.sh [OUT_DIR]
#   sudo apt install ./build/marovane_1.0.0_amd64.deb
# With --no-build the package is made from what the build folder already holds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"

build_first=1
if [ "${1:-}" = "--no-build" ]; then
  build_first=0
  shift
fi
out="$(realpath -m "${1:-$build}")"

if [ "$build_first" = 1 ]; then
  MAROVANE_BUILD_DIR="$build" MAROVANE_BUILD_TARGET=marovane_installable bash "$root/scripts/build.sh"
fi
mkdir -p "$out"
# CPack stages the install in a folder of its own; nothing in the build folder changes.
staging="$(mktemp -d "${TMPDIR:-/tmp}/marovane-package.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$staging" >&2
mv "$staging"/marovane_*.deb "$out/"
ls "$out"/marovane_*.deb
