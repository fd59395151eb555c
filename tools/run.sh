#!/usr/bin/env bash
# Builds the viewer and opens it on the sample panorama. It needs a display;
# without one, `xvfb-run -a bash tools/run.sh` gives it a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${BUILD_PACKAGES[@]}" xvfb xauth
# From Qt 6.8 on, qt6-wayland carries the toolkit's GNOME-style frame beside
# its Wayland platform, and the package recommends it; with Qt 6.4 the viewer
# runs on X11 (XWayland) under a Wayland desktop unless qt6-wayland is there.
if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' libqt6gui6)" ge 6.8; then
  bash tools/deps.sh qt6-wayland
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target panorama sample_panorama

# The viewer reads panorama.bmp from the folder it is started in. Its exit
# status is 1 only when it cannot open a window; its own line on standard
# error has then said why.
cd build/sample
status=0
../panorama || status=$?
if [ "$status" -eq 1 ]; then
  echo "To try it without a desktop: xvfb-run -a bash tools/run.sh" >&2
fi
exit "$status"
