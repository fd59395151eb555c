#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# bounded run of the picture reader's fuzzer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPANORAMA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
# The soak test runs only under the sanitizers, where leaks are checked.
ctest --test-dir build --output-on-failure -j "$jobs" -LE soak

echo "== sanitizer build"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_WERROR=ON \
  -DPANORAMA_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
# The end-to-end tests drive the release program; here the in-process ones run.
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE e2e

if [ -f fuzz/run.sh ]; then
  echo "== fuzzing for ${fuzz_seconds}s"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build build/fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz "$fuzz_seconds"
fi
echo "== all tests passed"
