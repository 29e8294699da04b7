#!/usr/bin/env bash
# The shard runner passes only when tests ran and passed: a filter that matches nothing, bad
# arguments, a failing shard and a shard that hangs each fail it, with a line saying why.
# Usage: check-run-sharded.sh RUN_SHARDED_SCRIPT TEST_EXECUTABLE QUICK_TEST
set -euo pipefail
runner="$1"
tests="$2"
quick="$3"

fail() { echo "check-run-sharded: $*" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/marovane-sharded-check.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# expect STATUS TEXT [ENV=VALUE...] -- ARGS...: runs the runner, checks its exit status and
# that its output says TEXT.
expect() {
  local want="$1" text="$2" status=0
  shift 2
  local settings=()
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  env "${settings[@]}" bash "$runner" "$@" >"$scratch/out" 2>&1 || status=$?
  [ "$status" = "$want" ] || fail "exit $status instead of $want for ${settings[*]} $*: $(tail -n 5 "$scratch/out")"
  grep -F -- "$text" "$scratch/out" >/dev/null || fail "no '$text' in the output for ${settings[*]} $*: $(tail -n 5 "$scratch/out")"
}

# One test over two shards: one shard runs nothing, which is fine while the other runs it.
expect 0 "1 test(s) ran in 2 shard(s)" SHARDS=2 -- "$tests" --gtest_brief=1 --gtest_filter="$quick"
expect 1 "no test ran in 2 shard(s)" SHARDS=2 -- "$tests" --gtest_brief=1 --gtest_filter='NoSuchSuite.NoSuchTest'

expect 2 "SHARDS must be a whole number" SHARDS=0 -- "$tests" --gtest_filter="$quick"
expect 2 "SHARDS must be a whole number" SHARDS=two -- "$tests" --gtest_filter="$quick"
expect 2 "SHARD_SECONDS must be a whole number" SHARDS=1 SHARD_SECONDS=0 -- "$tests" --gtest_filter="$quick"
expect 2 "is not an executable file" SHARDS=1 -- "$scratch/missing"
expect 2 "usage:" SHARDS=1 --

# Shards that fail or hang, played by small stand-ins.
printf '#!/bin/sh\necho "[==========] 3 tests from 1 test suite ran."\nexit 1\n' >"$scratch/failing"
printf '#!/bin/sh\nexec sleep 600\n' >"$scratch/hanging"
chmod +x "$scratch/failing" "$scratch/hanging"
expect 1 "failed shards: 1 2 of 2" SHARDS=2 -- "$scratch/failing"
started=$SECONDS
expect 1 "shard 1 did not finish within 2 s" SHARDS=1 SHARD_SECONDS=2 -- "$scratch/hanging"
[ $((SECONDS - started)) -lt 60 ] || fail "a hung shard held the runner for $((SECONDS - started)) s"

echo "check-run-sharded: the runner fails on no tests, bad arguments, failing and hung shards"
