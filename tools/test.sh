#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the picture
# tests under ThreadSanitizer and built with clang, and a bounded run of the
# picture reader's fuzzer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
passed=0 failed=0
# Runs ctest and adds its counts to the totals printed at the end.
run_ctest() {
  local log
  log=$(mktemp)
  local status=0
  ctest --output-on-failure -j "$jobs" "$@" | tee "$log" || status=$?
  local counts
  counts=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  rm -f "$log"
  if [ -n "$counts" ]; then
    local failures total
    read -r failures _ _ _ _ total <<<"$counts"
    passed=$((passed + total - failures))
    failed=$((failed + failures))
  fi
  return $status
}
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== source format"
# Every C++ file as .clang-format lays it out; clang-format --dry-run names the lines that differ.
find src layer tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 "clang-format-$CLANG_VERSION" --dry-run -Werror

echo "== release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPANORAMA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
# The soak test runs only under the sanitizers, where leaks are checked.
run_ctest --test-dir build -LE soak

echo "== sanitizer build"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_WERROR=ON \
  -DPANORAMA_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
# The end-to-end tests drive the release program; here the in-process ones run.
run_ctest --test-dir build/sanitize -LE e2e

echo "== thread sanitizer build (the picture tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_WERROR=ON \
  -DPANORAMA_SANITIZE_THREAD=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target graphics_test bmp2pam_test
run_ctest --test-dir build/tsan/tests/graphics

echo "== clang build (the picture tests)"
# What clang vectorises of the portable conversions runs only in an optimised
# build: the fuzzing build's checks keep those loops scalar.
cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DPANORAMA_WERROR=ON \
  "-DCMAKE_CXX_COMPILER=clang++-$CLANG_VERSION" >/dev/null
cmake --build build/clang -j "$jobs" --target graphics_test bmp2pam_test
run_ctest --test-dir build/clang/tests/graphics

if [ -f fuzz/run.sh ]; then
  echo "== fuzzing for ${fuzz_seconds}s"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_FUZZ=ON \
    "-DCMAKE_CXX_COMPILER=clang++-$CLANG_VERSION" >/dev/null
  cmake --build build/fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz "$fuzz_seconds"
fi
echo "tests: $passed passed, $failed failed"
