#!/usr/bin/env bash
# Runs session.lua in Ardour's headless Lua session tool with a scratch HOME, so nothing of
# the machine's own Ardour settings or plug-in caches takes part, and judges by its last line.
#   run-session.sh lv2  LV2_BUNDLE_DIR LV2_URI  DRY_LEVEL EXPECT [EDIT_TOOL SEED]
#   run-session.sh vst3 VST3_BUNDLE    NAME     DRY_LEVEL EXPECT [EDIT_TOOL SEED]
# EDIT_TOOL, given a session folder, puts an engaged accident's state into it before the
# session is reopened.
set -euo pipefail
format="$1"
bundle="$2"
plugin="$3"
dry="$4"
expect="$5"
edit_tool="${6:-}"
seed="${7:-}"
here="$(cd "$(dirname "$0")" && pwd)"

scanner=/usr/lib/ardour7/ardour-vst3-scanner
source "$here/../scripts/require-tools.sh"
require_tools run-session ardour7-lua:ardour "$scanner":ardour

scratch="$(mktemp -d "${TMPDIR:-/tmp}/marovane-daw.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"

case "$format" in
  lv2)
    export LV2_PATH
    LV2_PATH="$(cd "$bundle/.." && pwd)"
    type=LV2 ;;
  vst3)
    # Ardour loads a VST3 only from its cache, which its own scanner writes.
    mkdir -p "$HOME/.vst3"
    cp -a "$bundle" "$HOME/.vst3/"
    LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q "$HOME/.vst3/$(basename "$bundle")"
    type=VST3 ;;
  *) echo "run-session: unknown format $format" >&2; exit 2 ;;
esac

# One Ardour process makes and saves the session, another opens it, as after a restart.
log="$scratch/ardour.log"
ardour() {
  local phase="$1" status=0
  MAROVANE_DAW_PHASE="$phase" MAROVANE_DAW_DIR="$scratch/session" MAROVANE_DAW_TYPE="$type" \
  MAROVANE_DAW_PLUGIN="$plugin" MAROVANE_DAW_DRY="$dry" MAROVANE_DAW_EXPECT="$expect" \
    timeout 120 ardour7-lua "$here/session.lua" >"$log" 2>&1 </dev/null || status=$?
  grep -E '^(new session|reopened session|FAILED|Error)' "$log" || true
  if [ "$(grep '^RESULT: ' "$log" | tail -n 1)" != "RESULT: PASS" ]; then
    echo "run-session: $phase did not pass (ardour7-lua exit $status); the end of its log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

ardour create
if [ -n "$edit_tool" ]; then
  echo "putting an engaged accident's state into the saved session"
  "$edit_tool" "$format" "$scratch/session" "$seed"
fi
ardour reopen
