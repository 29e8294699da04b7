#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
cd "${MAROVANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure --timeout 1200 -j"$(nproc)"
