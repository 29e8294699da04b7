#!/usr/bin/env bash
# Renders a batch of accidents of the demo loop and photographs its contact sheet in
# headless Chromium, offline, into docs/contact-sheet.png (or the file given). Uses build/
# (or $MAROVANE_BUILD_DIR), configured by scripts/build.sh; chromium comes from
# scripts/install-deps.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"
out="${1:-$root/docs/contact-sheet.png}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target marovane-render marovane-demo-loop

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/demo/marovane-demo-loop" "$work/demo-loop.wav" --bars 4
"$build/tools/render/marovane-render" --input "$work/demo-loop.wav" --accidents 5 --out-dir "$work/takes" \
  --seed 20240611 --wild 0.7 --tail 2 --bits 24 >/dev/null

mkdir -p "$(dirname "$out")"
# Root needs --no-sandbox; the rest keeps a headless browser off the network.
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars \
  --window-size=1440,820 --screenshot="$out" "file://$work/takes/index.html" 2>/dev/null
echo "Contact sheet: $out" >&2
