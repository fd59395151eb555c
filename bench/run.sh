#!/usr/bin/env bash
# Installs the benchmarks' peers, builds the benchmarks in build/bench and runs
# them, printing their figures. The large pictures they read are written once
# into build/bench-data and reused. Arguments go to the load benchmark
# (for example --repetitions 11).
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/deps.sh

# The tests too, for the harness that runs the program on an X server.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPANORAMA_BENCH=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build/bench --target load_bench conversions_bench bench_load_peers frame_bench

echo "== picture loading"
build/bench/bench/load_bench --data build/bench-data "$@"

echo
echo "== the picture reader's conversions alone"
build/bench/bench/conversions_bench --data build/bench-data

echo
echo "== frame speed and the viewer's memory (Qt's offscreen platform, then the program under Xvfb)"
build/bench/bench/frame_bench --data build/bench-data
