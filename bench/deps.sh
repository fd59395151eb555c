#!/usr/bin/env bash
# Installs what the benchmarks need beyond the build itself: the peer image
# loaders they are measured against, and pkg-config to find them.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
BENCH_PACKAGES=(libstb-dev libsdl2-dev libgdk-pixbuf-2.0-dev)
bash tools/deps.sh "${BUILD_PACKAGES[@]}" googletest libgtest-dev "${BENCH_PACKAGES[@]}"
