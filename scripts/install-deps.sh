#!/usr/bin/env bash
# Installs the Debian packages of this project: one list in two parts, what the build needs
# and what the tests need. Idempotent: when everything is present it only checks and returns.
#   (no option)  both parts: build everything and run every test
#   --build      only the build part: configure and build the renderer, the plug-ins, the
#                tests and the benchmarks (the demo asks for this)
#   --with-daw   also the DAW the tests play the plug-ins in (Ardour, a large install; the
#                test command asks for it)
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config ccache
  juce-modules-source
  # the distro JUCE links these codecs dynamically
  zlib1g-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
  # JUCE GUI and audio device headers on Linux
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev
  libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
  # configuring the build looks for these even when only the demo's targets are built:
  # the test and benchmark frameworks, the library of the LV2 test host and its lv2info
  # (all small; without lv2info the configure step warns)
  libgtest-dev libbenchmark-dev liblilv-dev lilv-utils
  # the renderer's manual page is made at every full build; dpkg-shlibdeps for the package
  help2man dpkg-dev
)
test_packages=(
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
  # a virtual display for the Standalone's window
  xvfb xauth x11-utils
  # the Standalone's real window driven and photographed on the virtual display
  xdotool x11-apps netpbm
  # the Debian package's checks (readelf for its dependency check) and its manual pages
  binutils lintian desktop-file-utils man-db
  # the contact sheet's test opens it in a real browser
  chromium
)

packages=("${build_packages[@]}")
with_tests=1
for option in "$@"; do
  case "$option" in
    --build) with_tests=0 ;;
    --with-daw) test_packages+=(ardour) ;;
    *) echo "install-deps.sh: unknown option $option (--build, --with-daw)" >&2; exit 2 ;;
  esac
done
if [ "$with_tests" = 1 ]; then
  packages+=("${test_packages[@]}")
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
