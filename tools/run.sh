#!/usr/bin/env bash
# Builds the viewer and opens it on the sample panorama (needs a display).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${BUILD_PACKAGES[@]}" googletest libgtest-dev

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target panorama sample_panorama

# The viewer reads panorama.bmp from the folder it is started in.
cd build/sample
exec ../panorama
