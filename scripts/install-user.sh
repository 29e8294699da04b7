#!/usr/bin/env bash
# Installs Marovane for the current user, without root: the VST3 bundle into ~/.vst3, the
# LV2 bundle into ~/.lv2 (where hosts look) and marovane-render, with its manual page, into
# ~/.local. Builds what is missing first. Run it again to update; --uninstall removes exactly
# what it put there. Both may be run any number of times.
#   bash scripts/install-user.sh [--uninstall] [--no-build]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"
artefacts="$build/Marovane_artefacts/Release"

vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
man_dir="$HOME/.local/share/man/man1"
installed=("$vst3_dir/Marovane.vst3" "$lv2_dir/Marovane.lv2" "$bin_dir/marovane-render"
           "$man_dir/marovane-render.1.gz")

uninstall=0
build_first=1
for arg in "$@"; do
  case "$arg" in
    --uninstall) uninstall=1 ;;
    --no-build)  build_first=0 ;;   # install what the build folder already holds
    *) echo "usage: $0 [--uninstall] [--no-build]" >&2; exit 2 ;;
  esac
done

if [ "$uninstall" = 1 ]; then
  for path in "${installed[@]}"; do
    if [ -e "$path" ]; then
      rm -rf "$path"
      echo "removed $path"
    fi
  done
  exit 0
fi

if [ "$build_first" = 1 ]; then
  MAROVANE_BUILD_DIR="$build" MAROVANE_BUILD_TARGET=marovane_installable bash "$root/scripts/build.sh" >&2
fi

# Each item is copied beside its place and then renamed over the old one, so a host
# scanning meanwhile sees the old bundle or the new one, never half of one.
place () {
  local source="$1" target="$2"
  mkdir -p "$(dirname "$target")"
  local staged="$target.installing.$$"
  rm -rf "$staged"
  cp -a "$source" "$staged"
  rm -rf "$target"
  mv "$staged" "$target"
  echo "installed $target"
}

place "$artefacts/VST3/Marovane.vst3" "$vst3_dir/Marovane.vst3"
place "$artefacts/LV2/Marovane.lv2" "$lv2_dir/Marovane.lv2"
place "$build/tools/render/marovane-render" "$bin_dir/marovane-render"
if [ -f "$build/tools/render/marovane-render.1.gz" ]; then
  place "$build/tools/render/marovane-render.1.gz" "$man_dir/marovane-render.1.gz"
fi

case ":$PATH:" in
  *":$bin_dir:"*) ;;
  *) echo "note: $bin_dir is not on your PATH" >&2 ;;
esac
