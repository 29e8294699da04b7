#!/usr/bin/env bash
# Builds the test suite with sanitizers and runs it; any report fails the run.
#   address,undefined: the whole unit-test suite but the soak (minutes of audio, too slow here)
#   thread:            the tests that drive the processor from several threads at once
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# JUCE's message thread and timers leave a few harmless one-off allocations at exit.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

build_suite () {
  local name="$1" sanitizers="$2"
  MAROVANE_BUILD_DIR="$root/build-$name" MAROVANE_BUILD_TARGET=marovane_tests bash "$root/scripts/build.sh" \
    -DMAROVANE_SANITIZE="$sanitizers" -DMAROVANE_BUILD_PLUGIN_FORMATS=OFF -DMAROVANE_BUILD_BENCHMARKS=OFF
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit tests (all but the half-hour soak)"
build_suite asan "address,undefined"
"$root/build-asan/tests/marovane_tests" --gtest_brief=1 --gtest_filter='-Soak.*'

echo "== ThreadSanitizer: concurrency tests"
build_suite tsan "thread"
"$root/build-tsan/tests/marovane_tests" --gtest_brief=1 --gtest_filter='Concurrency*:*Lifecycle*:*WhileAudioRuns*'
