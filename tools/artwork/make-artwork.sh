#!/usr/bin/env bash
# Regenerates resources/bauhaus_skin.png and resources/veskaro_logo_transparent.png from
# the painting code in this folder. Uses build/ (or $MAROVANE_BUILD_DIR), configured by
# scripts/build.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target marovane_artwork
"$build/tools/artwork/marovane_artwork" "$root/resources"
# The embedded-image step only watches its list of files, not their contents: configuring
# again rewrites the list, so the next build embeds the new images.
cmake -S "$root" -B "$build" >/dev/null
