#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the sanitizer builds
# first, then a few minutes of fuzzing, then the whole suite (unit tests, soak, renderer,
# LV2 and VST3 hosts, the plug-ins in Ardour, the Debian package) on the release build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" --with-daw
bash "$root/scripts/sanitize.sh"
bash "$root/scripts/fuzz.sh"
bash "$root/scripts/build.sh"
cd "${MAROVANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure --timeout 1200 -j"$(nproc)"
