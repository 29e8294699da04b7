#!/usr/bin/env bash
# Starts the Standalone as a user would, on a virtual display with a scratch HOME and no
# sound card: within half a minute its window, titled Marovane, must be on screen while
# the program keeps running.
# Usage: check-standalone.sh PROGRAM
set -euo pipefail
# No grep -q after a pipe: it stops reading at the first match, the writer before it may then
# die of SIGPIPE, and pipefail would report that as a failed check.
program="$1"
source "$(dirname "$0")/../scripts/require-tools.sh"
require_tools check-standalone xvfb-run:xvfb xauth:xauth xwininfo:x11-utils

scratch="$(mktemp -d "${TMPDIR:-/tmp}/marovane-standalone.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"

# shellcheck disable=SC2016
xvfb-run -a bash -c '
  "$1" >"$2/standalone.log" 2>&1 &
  pid=$!
  for _ in $(seq 60); do
    sleep 0.5
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "check-standalone: the Standalone exited before its window appeared:" >&2
      cat "$2/standalone.log" >&2
      exit 1
    fi
    if xwininfo -root -tree | grep "\"Marovane\"" >/dev/null; then
      kill "$pid"
      wait "$pid" 2>/dev/null || true
      echo "check-standalone: the Marovane window is on screen"
      exit 0
    fi
  done
  kill "$pid"
  echo "check-standalone: no Marovane window after 30 s" >&2
  exit 1
' check-standalone "$program" "$scratch"
