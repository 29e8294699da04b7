#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root, as dpkg would install it, and checks it
# the way a user and a host meet it: the layout, the dependencies against what the
# binaries really load, the unpacked renderer on a short file, its manual page, the
# desktop entry, apt's view of it, and the LV2 plug-in found by lv2ls through LV2_PATH.
# Usage: check-package.sh PACKAGE.deb VERSION LV2_URI DEMO_LOOP_TOOL
set -euo pipefail
# No grep -q after a pipe: it stops reading at the first match, the writer before it may then
# die of SIGPIPE, and pipefail would report that as a failed check.
deb="$1"
version="$2"
uri="$3"
loop_tool="$4"

fail() { echo "check-package: $*" >&2; exit 1; }

source "$(dirname "$0")/../scripts/require-tools.sh"
require_tools check-package dpkg-deb:dpkg readelf:binutils ldd:libc-bin man:man-db \
  desktop-file-validate:desktop-file-utils lv2ls:lilv-utils

scratch="$(mktemp -d "${TMPDIR:-/tmp}/marovane-package-check.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

[ "$(basename "$deb")" = "marovane_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = marovane ] || fail "the package is not called marovane"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Description | grep 'VST3 and LV2 plug-ins' >/dev/null || fail "the description does not say what is inside"

# The layout: every file a user, a host or the desktop looks for, nothing under a prefix
# other than /usr.
for path in \
    usr/lib/vst3/Marovane.vst3/Contents/x86_64-linux/Marovane.so \
    usr/lib/lv2/Marovane.lv2/manifest.ttl \
    usr/lib/lv2/Marovane.lv2/libMarovane.so \
    usr/bin/marovane \
    usr/bin/marovane-render \
    usr/share/applications/marovane.desktop \
    usr/share/icons/hicolor/scalable/apps/marovane.svg \
    usr/share/man/man1/marovane-render.1.gz \
    usr/share/man/man1/marovane.1.gz \
    usr/share/doc/marovane/README.md \
    usr/share/doc/marovane/copyright \
    usr/share/doc/marovane/changelog.gz; do
  [ -f "$root/$path" ] || fail "/$path is missing"
done
for program in usr/bin/marovane usr/bin/marovane-render; do
  [ -x "$root/$program" ] || fail "/$program is not executable"
done
outside="$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$outside" ] || fail "files outside /usr: $outside"

# Every library a packaged binary links must come from a package the control file depends
# on; a hand-typed or missing Depends line fails here.
# With /usr merged, dpkg may know a library under /lib or /usr/lib; ask for both spellings
# of the path and of the file it links to.
owner_of() {
  local real
  real="$(realpath "$1")"
  for candidate in "$1" "$real" "${1#/usr}" "${real#/usr}" "/usr$1" "/usr$real"; do
    dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 && return 0
  done
  return 1
}
# The libraries a binary names itself (its NEEDED entries, given as the second argument),
# where the loader finds them; what those load in turn is their packages' business.
direct_libraries() {
  ldd "$1" | awk -v needed="$2" '
    BEGIN { n = split(needed, names, "\n"); for (i = 1; i <= n; ++i) wanted[names[i]] = 1 }
    $2 == "=>" && $3 ~ /^\// && ($1 in wanted) { print $3 }'
}
depends="$(dpkg-deb -f "$deb" Depends)"
[ -n "$depends" ] || fail "the package declares no dependencies"
# Every packaged binary links at least the C library: a binary for which readelf or ldd
# names nothing means the check could not look, never that there is nothing to check.
checked=0
while IFS= read -r binary; do
  needed="$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  [ -n "$needed" ] || fail "readelf lists no library that $binary needs: its dependencies cannot be checked"
  libraries="$(direct_libraries "$binary" "$needed")"
  [ -n "$libraries" ] || fail "ldd finds none of the libraries $binary needs (${needed//$'\n'/ }): its dependencies cannot be checked"
  while IFS= read -r library; do
    owner="$(owner_of "$library")" || fail "no package owns $library (loaded by $binary)"
    printf '%s\n' "$depends" | tr ',' '\n' | awk '{ print $1 }' | grep -xF "$owner" >/dev/null ||
      fail "$binary loads $library from $owner, which Depends does not name: $depends"
  done <<<"$libraries"
  checked=$((checked + 1))
done < <(find "$root/usr" -type f \( -name '*.so' -o -path '*/bin/*' \))
[ "$checked" -gt 0 ] || fail "no packaged binary was found to check the dependencies of"

# apt would install it here: every dependency resolves against this system's archive.
apt-get install --simulate --no-install-recommends "$(realpath "$deb")" 2>&1 | grep '^Inst marovane ' >/dev/null ||
  fail "apt cannot install the package: $(apt-get install --simulate "$(realpath "$deb")" 2>&1 | tail -n 5)"

# The unpacked renderer works on its own, from the packaged files only.
render="$root/usr/bin/marovane-render"
"$render" --version | head -n 1 | grep -xF "marovane-render (Marovane) $version" >/dev/null ||
  fail "--version does not begin with 'marovane-render (Marovane) $version'"
"$loop_tool" "$scratch/loop.wav" --bars 1 >/dev/null
"$render" --input "$scratch/loop.wav" --output "$scratch/out.wav" --seed 7 --tail 0.5 ||
  fail "the unpacked marovane-render failed"
[ -s "$scratch/out.wav" ] || fail "the unpacked marovane-render wrote nothing"
[ "$(head -c 4 "$scratch/out.wav")" = RIFF ] || fail "the render is not a WAV file"

# The manual page renders and documents every option the tool itself lists.
page="$(MANWIDTH=100 man -l "$root/usr/share/man/man1/marovane-render.1.gz" 2>/dev/null)"
options="$("$render" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u)"
for expected in --input --output --help --version; do
  printf '%s\n' "$options" | grep -xF -- "$expected" >/dev/null || fail "--help does not list $expected as an option line"
done
for option in $options; do
  printf '%s\n' "$page" | grep -- "$option" >/dev/null || fail "the manual page does not mention $option"
done

desktop-file-validate "$root/usr/share/applications/marovane.desktop" ||
  fail "the desktop entry is not valid"

# A host finds the packaged LV2 plug-in where the package puts it.
LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -xF "$uri" >/dev/null ||
  fail "lv2ls does not find $uri in the unpacked package"

echo "check-package: $(basename "$deb") unpacks, runs and is found by lv2ls"
