#!/usr/bin/env bash
# Installs the benchmarks' peers, builds the benchmarks in build/bench and runs
# them, printing their figures. The large pictures they read are written once
# into build/bench-data and reused. Arguments go to the load benchmark
# (for example --repetitions 11).
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/deps.sh

# CMakePresets.json's bench build: with the tests too, for the harness that
# runs the program on an X server.
cmake --preset bench >/dev/null
cmake --build --preset bench

echo "== picture loading"
build/bench/bench/load_bench --data build/bench-data "$@"

echo
echo "== the picture reader's conversions alone"
build/bench/bench/conversions_bench --data build/bench-data

echo
echo "== frame speed and the viewer's memory (Qt's offscreen platform, then the program under Xvfb)"
build/bench/bench/frame_bench --data build/bench-data
