#!/usr/bin/env bash
# Renders the plug-in window offscreen into docs/window.png (or the file given). No display
# is needed. Uses build/ (or $MAROVANE_BUILD_DIR), configured by scripts/build.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"
out="${1:-$root/docs/window.png}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target marovane_screenshot
mkdir -p "$(dirname "$out")"
"$build/tools/artwork/marovane_screenshot" "$out"
