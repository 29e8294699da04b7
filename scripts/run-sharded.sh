#!/usr/bin/env bash
# Runs a GoogleTest executable as one shard per core (or $SHARDS), side by side, and fails
# if any shard fails. Each shard's output is shown whole once all have ended, one after the
# other, so the reports never interleave.
#   bash scripts/run-sharded.sh <test executable> [gtest arguments...]
set -euo pipefail
executable="$1"
shift
shards="${SHARDS:-$(nproc)}"

logs="$(mktemp -d "${TMPDIR:-/tmp}/marovane-shards.XXXXXX")"
trap 'rm -rf "$logs"' EXIT

pids=()
for ((index = 0; index < shards; ++index)); do
  GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$index" "$executable" "$@" >"$logs/$index.log" 2>&1 &
  pids+=("$!")
done

failed=()
for ((index = 0; index < shards; ++index)); do
  status=0
  wait "${pids[$index]}" || status=$?
  echo "-- shard $((index + 1)) of $shards (exit $status)"
  cat "$logs/$index.log"
  [ "$status" -eq 0 ] || failed+=("$((index + 1))")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed shards: ${failed[*]} of $shards"
  exit 1
fi
