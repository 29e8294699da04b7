#!/usr/bin/env bash
# Builds the test suite with sanitizers and runs it; any report fails the run.
#   address,undefined: the whole unit-test suite but the soak (half an hour of audio, far too
#                      slow here), in the clang build the fuzz targets share (scripts/asan-build.sh)
#   thread:            the tests that drive the processor from several threads at once
# Both builds compile only what the test executable links: no plug-in formats, no benchmarks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# The suppression file holds no rule today; it is named so that a deliberate process-lifetime
# object, once there is one, is suppressed in one reviewed place.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit tests (all but the half-hour soak)"
bash "$root/scripts/asan-build.sh" marovane_tests
# The suite in one shard per core, side by side: the tests already run in parallel under
# ctest, so they share nothing that two processes could both write.
bash "$root/scripts/run-sharded.sh" "${MAROVANE_ASAN_BUILD_DIR:-$root/build-asan}/tests/marovane_tests" \
  --gtest_brief=1 --gtest_filter='-Soak.*'

echo "== ThreadSanitizer: concurrency tests"
MAROVANE_BUILD_DIR="$root/build-tsan" MAROVANE_BUILD_TARGET=marovane_tests bash "$root/scripts/build.sh" \
  -DMAROVANE_SANITIZE=thread -DMAROVANE_BUILD_PLUGIN_FORMATS=OFF -DMAROVANE_BUILD_BENCHMARKS=OFF
# One shard: these tests bring their own threads. Through the shard runner so that a filter
# that no longer matches any test fails the step, and a hung test ends at the time limit.
SHARDS=1 bash "$root/scripts/run-sharded.sh" "$root/build-tsan/tests/marovane_tests" \
  --gtest_brief=1 --gtest_filter='Concurrency*:*Lifecycle*:*WhileAudioRuns*'
