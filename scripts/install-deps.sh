#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: when everything is present it only checks and returns.
#   --with-daw   also the DAW the tests play the plug-ins in (Ardour, a large install the
#                demo does not need; the test command asks for it)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  juce-modules-source
  libgtest-dev libbenchmark-dev
  # the distro JUCE links these codecs dynamically
  zlib1g-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
  # JUCE GUI and audio device headers on Linux
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev
  libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
  # hosts, sanitizers and fuzzing
  liblilv-dev lilv-utils clang libclang-rt-14-dev
  xvfb xauth x11-utils
  # the Standalone's real window driven and photographed on the virtual display
  xdotool x11-apps netpbm
  # the manual page, the Debian package and its checks
  help2man dpkg-dev binutils lintian desktop-file-utils man-db
  # the contact sheet's test opens it in a real browser
  chromium
)
if [ "${1:-}" = "--with-daw" ]; then
  packages+=(ardour)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
