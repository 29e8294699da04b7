#!/usr/bin/env bash
# Installs Marovane for a user into a scratch HOME with the user-install script, twice,
# then uninstalls twice: what lands is exactly what the build made, a second run changes
# nothing and says nothing went wrong, other plug-ins in the same folders are left alone,
# and after --uninstall nothing of Marovane is left.
# Usage: check-user-install.sh SCRIPT BUILD_DIR LV2_URI
set -euo pipefail
# No grep -q after a pipe: it stops reading at the first match, the writer before it may then
# die of SIGPIPE, and pipefail would report that as a failed check.
script="$1"
build="$2"
uri="$3"

fail() { echo "check-user-install: $*" >&2; exit 1; }
source "$(dirname "$0")/../scripts/require-tools.sh"
require_tools check-user-install lv2ls:lilv-utils

home="$(mktemp -d "${TMPDIR:-/tmp}/marovane-user-install.XXXXXX")"
trap 'rm -rf "$home"' EXIT
run() { HOME="$home" MAROVANE_BUILD_DIR="$build" bash "$script" "$@"; }

# Another vendor's plug-ins, already installed: they must survive both directions.
mkdir -p "$home/.lv2/Other.lv2" "$home/.vst3/Other.vst3" "$home/.local/bin"
echo other > "$home/.lv2/Other.lv2/manifest.ttl"
echo other > "$home/.vst3/Other.vst3/moduleinfo"
echo other > "$home/.local/bin/other-tool"

artefacts="$build/Marovane_artefacts/Release"
expect_installed() {
  diff -r "$artefacts/VST3/Marovane.vst3" "$home/.vst3/Marovane.vst3" >/dev/null || fail "~/.vst3 holds another VST3 bundle than the build's"
  diff -r "$artefacts/LV2/Marovane.lv2" "$home/.lv2/Marovane.lv2" >/dev/null || fail "~/.lv2 holds another LV2 bundle than the build's"
  cmp -s "$build/tools/render/marovane-render" "$home/.local/bin/marovane-render" || fail "~/.local/bin/marovane-render is not the build's"
  [ -x "$home/.local/bin/marovane-render" ] || fail "~/.local/bin/marovane-render is not executable"
  LV2_PATH="$home/.lv2" lv2ls | grep -xF "$uri" >/dev/null || fail "lv2ls does not find $uri in ~/.lv2"
  if find "$home" -name '*.installing.*' | grep . >/dev/null; then fail "a staging copy was left behind"; fi
}
expect_others_kept() {
  for path in .lv2/Other.lv2/manifest.ttl .vst3/Other.vst3/moduleinfo .local/bin/other-tool; do
    [ "$(cat "$home/$path")" = other ] || fail "~/$path was touched"
  done
}

run --no-build >/dev/null || fail "the first install failed"
expect_installed
expect_others_kept
run --no-build >/dev/null || fail "installing again failed"
expect_installed
expect_others_kept

run --uninstall >/dev/null || fail "uninstalling failed"
for path in .vst3/Marovane.vst3 .lv2/Marovane.lv2 .local/bin/marovane-render .local/share/man/man1/marovane-render.1.gz; do
  [ ! -e "$home/$path" ] || fail "~/$path is still there after --uninstall"
done
expect_others_kept
run --uninstall >/dev/null || fail "uninstalling what is not installed failed"
expect_others_kept

status=0
run --bogus >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "an unknown option exits with $status, not 2"

echo "check-user-install: install, reinstall and uninstall (twice) behave"
