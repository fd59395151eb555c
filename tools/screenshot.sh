#!/usr/bin/env bash
# Takes docs/screenshot.png: the viewer on the sample panorama as it opens, a
# little wider, on a private X server (Xvfb) with openbox. The picture is
# taken once the window has settled, never at a moment that a clock decides,
# so that a retake on the same system gives the same file byte for byte.
#   bash tools/screenshot.sh [build folder] [picture file]
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$root/build}")
output=$(realpath "${2:-$root/docs/screenshot.png}")
cmake --build "$build" --target panorama sample_panorama >/dev/null

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")" QT_QPA_PLATFORM=xcb
XDG_CONFIG_HOME="$scratch" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1
xdotool mousemove 1000 590 # out of the way: a button under the pointer is drawn lit

(cd "$build/sample" && exec "$build/panorama" 2>/dev/null) &
pids+=($!)
window=$(xdotool search --sync --name '^Form1$' | head -1)
xdotool windowsize --sync "$window" 560 261
for _ in $(seq 100); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break; sleep 0.1; done

# The window with its frame, as import's crop geometry.
framed() {
  local x y w h left right top bottom
  read -r x y w h < <(xwininfo -id "$window" |
    awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}')
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))"
}
# Settled: three grabs in a row, a moment apart, show the same pixels in the same place.
previous= alike=0
for _ in $(seq 100); do
  shot="$(framed) $(import -window root -crop "$(framed)" +repage rgb:- | md5sum)"
  if [ "$shot" = "$previous" ]; then alike=$((alike + 1)); else alike=0; fi
  [ "$alike" -lt 2 ] || break
  previous=$shot
  sleep 0.2
done
if [ "$alike" -lt 2 ]; then
  echo "the window did not settle within 20 s: no screenshot taken" >&2
  exit 1
fi
import -window root -crop "$(framed)" +repage -strip "$output"
echo "$output: $(identify -format '%wx%h' "$output")"
