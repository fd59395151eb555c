#!/usr/bin/env bash
# Installs what the benchmarks need beyond the build itself: the peer image
# loaders they are measured against, pkg-config to find them, and the X
# server, window manager and X libraries that the frame benchmark runs the
# real program under.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
BENCH_PACKAGES=(libstb-dev libsdl2-dev libgdk-pixbuf-2.0-dev xvfb openbox libx11-dev libxtst-dev)
bash tools/deps.sh "${BUILD_PACKAGES[@]}" googletest libgtest-dev "${BENCH_PACKAGES[@]}"
