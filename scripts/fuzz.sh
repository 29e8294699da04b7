#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan, in the build scripts/sanitize.sh also
# uses: build-asan/ or $MAROVANE_ASAN_BUILD_DIR) and runs each for a bounded time, starting from its committed seed corpus:
#   state   any bytes as the host's saved state
#   preset  any bytes as a preset file
#   wav     any bytes as a WAV file for the offline renderer
# Prints the executions per target; any crash, sanitizer report or failed check fails the
# run, and the input that caused it is kept in <build>/crashes/ (add it to
# tests/fuzz/regressions/<target>/ once fixed: the unit tests replay that folder).
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   which targets (default "state preset wav")
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAROVANE_ASAN_BUILD_DIR:-$root/build-asan}"
seconds="${FUZZ_SECONDS:-60}"
targets="${FUZZ_TARGETS:-state preset wav}"

echo "== libFuzzer: building the targets with clang"
bash "$root/scripts/asan-build.sh" marovane_fuzzers

# Everything a target writes (its new corpus entries, presets, scratch files) stays in a
# throw-away folder; crashes are kept.
work="$(mktemp -d "${TMPDIR:-/tmp}/marovane-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/crashes"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

failed=()
for target in $targets; do
  corpus="$root/tests/fuzz/corpus/$target"
  regressions="$root/tests/fuzz/regressions/$target"
  mkdir -p "$work/$target"
  seeds=("$corpus")
  [ -d "$regressions" ] && seeds+=("$regressions")
  case "$target" in
    state|preset) dict=(-dict="$root/tests/fuzz/recipe.dict") ;;
    wav)          dict=(-dict="$root/tests/fuzz/wav.dict") ;;
    *)            dict=() ;;
  esac

  log="$work/$target.log"
  status=0
  TMPDIR="$work" "$build/tests/fuzz/marovane_fuzz_$target" "$work/$target" "${seeds[@]}" "${dict[@]}" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target-" >"$log" 2>&1 || status=$?

  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  if [ "$status" -ne 0 ]; then
    echo "fuzz $target: FAILED after ${runs:-?} executions (exit $status); the end of its log:"
    tail -n 40 "$log"
    failed+=("$target")
  else
    echo "fuzz $target: ${runs:-0} executions in ${seconds} s, no problem found"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/crashes/)"
  exit 1
fi
