#!/usr/bin/env bash
# Builds the given targets in the one clang build that serves both the AddressSanitizer and
# UndefinedBehaviorSanitizer unit suite (scripts/sanitize.sh) and the libFuzzer targets
# (scripts/fuzz.sh), in build-asan/ or $MAROVANE_ASAN_BUILD_DIR. Both scripts configure it
# the same way, so JUCE compiles once for the two. No plug-in formats, no benchmarks.
#   bash scripts/asan-build.sh marovane_tests marovane_fuzzers
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
CC=clang-14 CXX=clang++-14 MAROVANE_BUILD_DIR="${MAROVANE_ASAN_BUILD_DIR:-$root/build-asan}" \
  MAROVANE_BUILD_TARGET="$*" bash "$root/scripts/build.sh" \
  -DMAROVANE_SANITIZE="address,undefined" -DMAROVANE_FUZZ=ON \
  -DMAROVANE_BUILD_PLUGIN_FORMATS=OFF -DMAROVANE_BUILD_BENCHMARKS=OFF
