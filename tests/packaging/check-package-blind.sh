#!/usr/bin/env bash
# The package check must fail, not pass, when the tools it reads the binaries' libraries with
# print nothing: stand-ins for readelf, then for ldd, that succeed silently.
# Usage: check-package-blind.sh CHECK_PACKAGE_SCRIPT [its arguments...]
set -euo pipefail
check="$1"
shift

scratch="$(mktemp -d "${TMPDIR:-/tmp}/marovane-package-blind.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

for tool in readelf ldd; do
  mkdir -p "$scratch/$tool"
  printf '#!/bin/sh\nexit 0\n' >"$scratch/$tool/$tool"
  chmod +x "$scratch/$tool/$tool"
  status=0
  PATH="$scratch/$tool:$PATH" bash "$check" "$@" >"$scratch/out" 2>&1 || status=$?
  if [ "$status" -eq 0 ] || ! grep -F "its dependencies cannot be checked" "$scratch/out" >/dev/null; then
    echo "check-package-blind: with a silent $tool the package check exited $status:" >&2
    tail -n 5 "$scratch/out" >&2
    exit 1
  fi
  echo "with a silent $tool: $(tail -n 1 "$scratch/out")"
done
