#!/usr/bin/env bash
# Checks what Debian's lv2info reads from the built bundle: the plug-in's URI is a proper
# https URI, lv2ls lists it, and it has exactly one stereo pair of audio inputs and one of
# audio outputs (left and right designated).
# Usage: check-lv2info.sh BUNDLE_DIR URI
set -euo pipefail
# No grep -q after a pipe: it stops reading at the first match, the writer before it may then
# die of SIGPIPE, and pipefail would report that as a failed check.
bundle="$1"
uri="$2"

fail() { echo "check-lv2info: $*" >&2; exit 1; }

source "$(dirname "$0")/../scripts/require-tools.sh"
require_tools check-lv2info lv2ls:lilv-utils lv2info:lilv-utils

[[ "$uri" =~ ^https://[A-Za-z0-9.-]+\.[A-Za-z]{2,}/[^[:space:]]*$ ]] || fail "'$uri' is not an https URI"
[ -f "$bundle/manifest.ttl" ] || fail "no manifest.ttl in $bundle"

export LV2_PATH
LV2_PATH="$(cd "$bundle/.." && pwd)"

lv2ls | grep -xF "$uri" >/dev/null || fail "lv2ls does not list $uri (it lists: $(lv2ls | tr '\n' ' '))"

info="$(lv2info "$uri")"
[ "$(printf '%s\n' "$info" | head -n 1)" = "$uri" ] || fail "lv2info does not describe $uri"
printf '%s\n' "$info" | grep -E '^[[:space:]]+Name:[[:space:]]+Marovane$' >/dev/null || fail "the plug-in is not named Marovane"

# One line per port: its types and designation, for counting. lv2info lists a port's types in
# no fixed order (it varies from one build of the bundle to the next), so a port is counted
# when it has every word asked for, in any order.
ports="$(printf '%s\n' "$info" | awk '
  /^\tPort [0-9]+:/ { if (port != "") print port; port = ""; inport = 1; next }
  inport && /#AudioPort|#InputPort|#OutputPort|#ControlPort|#AtomPort|port-groups#(left|right)/ {
    line = $0; sub(/^.*#/, "", line); port = port " " line }
  END { if (port != "") print port }')"

count() {
  printf '%s\n' "$ports" | awk -v want="$1" '
    BEGIN { n = split(want, words, " ") }
    { for (i = 1; i <= n; ++i) if (index(" " $0 " ", " " words[i] " ") == 0) next; ++found }
    END { print found + 0 }'
}
audio_in="$(count 'AudioPort InputPort')"
audio_out="$(count 'AudioPort OutputPort')"
[ "$audio_in" = 2 ] || fail "expected 2 audio inputs, found $audio_in"
[ "$audio_out" = 2 ] || fail "expected 2 audio outputs, found $audio_out"
for dir in InputPort OutputPort; do
  for side in left right; do
    [ "$(count "AudioPort $dir $side")" = 1 ] || fail "no single $side audio ${dir%Port}"
  done
done
echo "lv2info: $uri, audio in 2 (left, right), audio out 2 (left, right)"
