#!/usr/bin/env bash
# Takes docs/screenshot.png: the viewer on the sample panorama, on a private
# X server (Xvfb) with openbox, a little wider than it opens and scrolled a bit.
#   bash tools/screenshot.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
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

cd "$build/sample"
"$build/panorama" 2>/dev/null &
pids+=($!)
window=$(xdotool search --sync --name '^Form1$' | head -1)
xdotool windowsize --sync "$window" 560 261
sleep 0.5
xdotool mousemove --window "$window" 37 212 click 1  # "Лева!"
sleep 3
xdotool mousemove --window "$window" 117 212 click 1  # "Стоп"
xdotool mousemove 1000 590  # out of the way
sleep 0.5
frame=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}')
read -r x y w h <<<"$frame"
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
cd - >/dev/null
import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage \
  -strip docs/screenshot.png
echo "docs/screenshot.png: $(identify -format '%wx%h' docs/screenshot.png)"
