#!/usr/bin/env bash
# Runs a GoogleTest executable as one shard per core (or $SHARDS), side by side, and fails
# if any shard fails, if any shard outlasts its time limit ($SHARD_SECONDS, default 1800),
# or if the shards ran no test at all (a filter that matches nothing proves nothing). Each
# shard's output is shown whole once all have ended, one after the other, so the reports
# never interleave.
#   bash scripts/run-sharded.sh <test executable> [gtest arguments...]
set -euo pipefail

usage() { echo "usage: [SHARDS=N] [SHARD_SECONDS=S] run-sharded.sh <test executable> [gtest arguments...]" >&2; exit 2; }
positive() { [[ "$1" =~ ^[1-9][0-9]*$ ]]; }

[ $# -ge 1 ] || usage
executable="$1"
shift
if [ ! -f "$executable" ] || [ ! -x "$executable" ]; then
  echo "run-sharded: $executable is not an executable file" >&2
  exit 2
fi
shards="${SHARDS:-$(nproc)}"
positive "$shards" || { echo "run-sharded: SHARDS must be a whole number of at least 1, not '$shards'" >&2; exit 2; }
seconds="${SHARD_SECONDS:-1800}"
positive "$seconds" || { echo "run-sharded: SHARD_SECONDS must be a whole number of at least 1, not '$seconds'" >&2; exit 2; }

logs="$(mktemp -d "${TMPDIR:-/tmp}/marovane-shards.XXXXXX")"
trap 'rm -rf "$logs"' EXIT

pids=()
for ((index = 0; index < shards; ++index)); do
  # A hung shard is stopped at its limit, and killed if it ignores that.
  GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$index" \
    timeout --kill-after=30 "$seconds" "$executable" "$@" >"$logs/$index.log" 2>&1 &
  pids+=("$!")
done

failed=()
ran=0
for ((index = 0; index < shards; ++index)); do
  status=0
  wait "${pids[$index]}" || status=$?
  echo "-- shard $((index + 1)) of $shards (exit $status)"
  cat "$logs/$index.log"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "shard $((index + 1)) did not finish within $seconds s"
  fi
  [ "$status" -eq 0 ] || failed+=("$((index + 1))")
  # GoogleTest's closing line: "[==========] N tests from M test suites ran."
  count="$(sed -n 's/^\[==========\] \([0-9][0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$logs/$index.log" | tail -n 1)"
  ran=$((ran + ${count:-0}))
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed shards: ${failed[*]} of $shards"
  exit 1
fi
if [ "$ran" -eq 0 ]; then
  echo "no test ran in $shards shard(s): the arguments select nothing ($*)"
  exit 1
fi
echo "$ran test(s) ran in $shards shard(s)"
