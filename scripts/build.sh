#!/usr/bin/env bash
# Configures and builds everything (Release) into build/, or into $MAROVANE_BUILD_DIR;
# only $MAROVANE_BUILD_TARGET (one target or several, space-separated) when that is set. Extra arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAROVANE_BUILD_DIR:-$root/build}"

# ccache: relative paths make separate checkouts share one cache; JUCE's __DATE__ would
# otherwise make every juce_core compile a miss.
export CCACHE_BASEDIR="$root"
# Sanitizer builds carry debug information; without this the checkout's folder would be part
# of every cache key and a fresh clone would rebuild JUCE from scratch.
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
  ${MAROVANE_BUILD_TARGET:+--target $MAROVANE_BUILD_TARGET}   # unquoted: one word per target
