#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the picture
# tests under ThreadSanitizer, and a bounded run of the picture reader's
# fuzzer. Exits non-zero on any failure. Closes on the line
# "tests: N passed, N failed, N skipped", where a test that skipped itself is
# counted as skipped, never as passed.
#
# PANORAMA_EMULATOR, when set, names the emulator that runs this system's
# programs, such as qemu-aarch64 (tools/test-in-debian.sh sets it for a
# chroot of another processor); what the emulator cannot run is then left
# out, each part named with the reason in the output.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
passed=0 failed=0 skipped=0
# Runs ctest and adds its counts to the totals printed at the end.
run_ctest() {
  local log
  log=$(mktemp)
  local status=0
  ctest --output-on-failure -j "$jobs" "$@" | tee "$log" || status=$?
  local counts
  counts=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  # ctest counts a skipped test among those that did not fail.
  local skips
  skips=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log" || true)
  rm -f "$log"
  if [ -n "$counts" ]; then
    local failures total
    read -r failures _ _ _ _ total <<<"$counts"
    passed=$((passed + total - failures - skips))
    failed=$((failed + failures))
    skipped=$((skipped + skips))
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

if [ -f fuzz/run.sh ]; then
  echo "== fuzzing for ${fuzz_seconds}s"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_FUZZ=ON \
    "-DCMAKE_CXX_COMPILER=clang++-$CLANG_VERSION" >/dev/null
  cmake --build build/fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz "$fuzz_seconds"
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
