#!/usr/bin/env bash
# The demo: installs only what the build needs (not the tests' tools), builds only what it runs (the renderer and the
# loop generator) and the plug-in formats, synthesises a short loop (drums, bass
# and a chord, 120 BPM, 44.1 kHz) and plays it through one accident drawn from a fixed
# seed. The accident's report goes to the standard output; everything else to the error.
#
#   bash scripts/demo.sh            # writes into build/demo/
#   MAROVANE_DEMO_DIR=/some/folder bash scripts/demo.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"
out="${MAROVANE_DEMO_DIR:-$build/demo}"
seed="${MAROVANE_DEMO_SEED:-20240611}"

bash "$root/scripts/install-deps.sh" --build >&2
MAROVANE_BUILD_DIR="$build" MAROVANE_BUILD_TARGET=marovane_demo bash "$root/scripts/build.sh" >&2

mkdir -p "$out"
loop="$out/demo-loop.wav"
accident="$out/demo-accident.wav"

"$build/tools/demo/marovane-demo-loop" "$loop" --bars 4
"$build/tools/render/marovane-render" --input "$loop" --output "$accident" \
  --seed "$seed" --wild 0.7 --bpm 120 --tail 4 --report -

echo "Loop:     $loop" >&2
echo "Accident: $accident (seed $seed)" >&2
echo "Plug-ins: $build/Marovane_artefacts/Release/ (bash scripts/install-user.sh puts them where hosts look)" >&2
