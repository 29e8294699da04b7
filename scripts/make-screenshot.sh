#!/usr/bin/env bash
# Renders the plug-in window offscreen into docs/window.png (or the file given). No display
# is needed. Uses build/ (or $MAROVANE_BUILD_DIR), configured by scripts/build.sh.
# Without a file named, it also photographs the Standalone's real window at 200 % on a
# virtual display into docs/window-200.png (xvfb-run, xdotool, xwd, netpbm: install-deps.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"
out="${1:-$root/docs/window.png}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target marovane_screenshot
mkdir -p "$(dirname "$out")"
"$build/tools/artwork/marovane_screenshot" "$out"

if [ $# -eq 0 ]; then
  cmake --build "$build" --target Marovane_Standalone
  bash "$root/tests/packaging/check-standalone-window-scale.sh" \
    "$build/Marovane_artefacts/Release/Standalone/Marovane" "$root/docs/window-200.png"
fi
