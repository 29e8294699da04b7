#!/usr/bin/env bash
# The Standalone's real window at 200 %, driven as a user would on a virtual display with a
# scratch HOME and no sound card:
#   1. it opens at 100 %; a click on the background and Shift-F10 open the window-size menu,
#      and choosing its last entry (200 %) with the keyboard doubles the window;
#   2. a click where MAKE IT HAPPEN was at 100 % does nothing, a click where it is at 200 %
#      draws an accident (the status line changes);
#   3. closed with its close button and started again, it opens at 200 %.
# With a second argument, the 200 % window is also written there as a PNG (the picture in the
# README).
# Usage: check-standalone-window-scale.sh PROGRAM [PICTURE.png]
set -euo pipefail
program="$1"
picture="${2:-}"
if [ -n "$picture" ]; then
  picture="$(cd "$(dirname "$picture")" && pwd)/$(basename "$picture")"
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/marovane-window-scale.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"

# A screen large enough for the 1920 x 1280 window with its title bar.
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 2400x1600x24" bash -c '
  set -euo pipefail
  program="$1"; scratch="$2"; picture="$3"
  fail() { echo "check-standalone-window-scale: $*" >&2; exit 1; }

  pid=""
  start() {
    "$program" >>"$scratch/standalone.log" 2>&1 &
    pid=$!
    for _ in $(seq 60); do
      sleep 0.5
      kill -0 "$pid" 2>/dev/null || { cat "$scratch/standalone.log" >&2; fail "the Standalone exited before its window appeared"; }
      window="$(xdotool search --name "^Marovane\$" 2>/dev/null | head -n 1 || true)"
      # At the top left, so the window at 200 % lies wholly on the screen: clicks beyond its
      # edge would land elsewhere and a picture would be cut.
      [ -n "$window" ] && { sleep 1.5; xdotool windowmove "$window" 0 0; sleep 0.5; return 0; }
    done
    fail "no Marovane window after 30 s"
  }
  stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  trap stop EXIT

  size() { xwininfo -id "$window" | awk "/Width:/ { w = \$2 } /Height:/ { h = \$2 } END { print w, h }"; }
  # The editor fills the bottom of the window inside a one-pixel border; above it are the
  # title bar and the notice of the Standalone that audio input is muted.
  editorOrigin() { read -r w h < <(size); echo $(( (w - $1) / 2 )) $(( h - 1 - $2 )); }
  # Clicks at a point of the layout (100 % coordinates) scaled by the given percentage.
  clickLayout() {
    read -r ox oy < <(editorOrigin $(( 960 * $3 / 100 )) $(( 640 * $3 / 100 )))
    xdotool mousemove --window "$window" $(( ox + $1 * $3 / 100 )) $(( oy + $2 * $3 / 100 )) click 1
  }
  # A fingerprint of the status line (270, 493, 330 x 16 in the layout) at the given scale.
  statusPixels() {
    read -r ox oy < <(editorOrigin $(( 960 * $1 / 100 )) $(( 640 * $1 / 100 )))
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null \
      | pnmcut -left $(( ox + 270 * $1 / 100 )) -top $(( oy + 493 * $1 / 100 )) \
               -width $(( 330 * $1 / 100 )) -height $(( 16 * $1 / 100 )) | md5sum
  }

  start
  read -r w100 h100 < <(size)
  [ "$w100" -ge 960 ] && [ "$h100" -ge 640 ] || fail "the window is ${w100} x ${h100}, smaller than the layout"
  frameW=$(( w100 - 960 )); frameH=$(( h100 - 640 ))

  # 1. The keyboard route to the menu: focus the background (the left margin beside the
  #    slider), Shift-F10, Up to the last size, Return.
  clickLayout 14 420 100
  sleep 0.3
  xdotool key --clearmodifiers shift+F10
  sleep 0.7
  xdotool key Up
  sleep 0.3
  xdotool key Return
  sleep 1.5
  read -r w h < <(size)
  [ "$w" -eq $(( 1920 + frameW )) ] && [ "$h" -eq $(( 1280 + frameH )) ] \
    || fail "after choosing 200 % the window is ${w} x ${h}, not $(( 1920 + frameW )) x $(( 1280 + frameH ))"
  echo "check-standalone-window-scale: 100 % ${w100} x ${h100}, 200 % ${w} x ${h}"

  # 2. Where MAKE IT HAPPEN was at 100 %, the 200 % window shows the memory panel: nothing happens.
  before="$(statusPixels 200)"
  read -r ox oy < <(editorOrigin 1920 1280)
  xdotool mousemove --window "$window" $(( ox + 884 )) $(( oy + 197 )) click 1
  sleep 1
  [ "$(statusPixels 200)" = "$before" ] || fail "a click where MAKE IT HAPPEN was at 100 % changed the status line"
  clickLayout 884 197 200
  sleep 1
  [ "$(statusPixels 200)" != "$before" ] || fail "a click on MAKE IT HAPPEN at its 200 % place did not change the status line"
  echo "check-standalone-window-scale: MAKE IT HAPPEN answers at its 200 % place only"
  if [ -n "$picture" ]; then
    # Off the button, so no tooltip shows, and long enough for the burst of the new accident to fade.
    xdotool mousemove --window "$window" $(( ox + 14 * 2 )) $(( oy + 420 * 2 ))
    sleep 6
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null \
      | pnmcut -left "$ox" -top "$oy" -width 1920 -height 1280 | pnmtopng -compression 9 >"$picture" 2>/dev/null
    echo "check-standalone-window-scale: wrote $picture"
  fi

  # 3. The close button (the rightmost of the title bar) saves the state and quits.
  xdotool mousemove --window "$window" $(( w - 14 )) 12 click 1
  for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
  kill -0 "$pid" 2>/dev/null && fail "the close button did not quit the Standalone"
  start
  read -r w h < <(size)
  [ "$w" -eq $(( 1920 + frameW )) ] && [ "$h" -eq $(( 1280 + frameH )) ] \
    || fail "started again, the window is ${w} x ${h}, not at the 200 % it was closed at"
  echo "check-standalone-window-scale: started again at 200 % (${w} x ${h})"
' check-standalone-window-scale "$program" "$scratch" "$picture"
