#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the picture
# tests under ThreadSanitizer and built with clang, and a bounded run of the
# picture reader's fuzzer. Exits non-zero on any failure. Closes on the line
# "tests: N passed, N failed, N skipped", where a test that skipped itself is
# counted as skipped, never as passed.
#
# PANORAMA_EMULATOR, when set, names the emulator that runs this system's
# programs, such as qemu-aarch64 (tools/test-in-debian.sh sets it for a
# chroot of another processor); what the emulator cannot run is then left
# out, each part named with the reason in the output. So is the thread
# sanitizer build on a 32-bit processor, which it does not support.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
passed=0 failed=0 skipped=0
# Runs ctest on JOBS tests at a time and adds its counts to the totals
# printed at the end.
run_ctest() {
  local jobs=$1
  shift
  local log
  log=$(mktemp)
  local status=0
  # A test with no time limit of its own fails after 25 minutes, rather than
  # stalling the run when it hangs.
  ctest --output-on-failure --timeout 1500 -j "$jobs" "$@" | tee "$log" || status=$?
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
left_out=()
# Says which part of the tests is not run here, and why; repeated at the end.
leave_out() {
  echo "== skipped: $1"
  left_out+=("$1")
}
# Leaves out the tests that ctest ARGS... would run, counting them as skipped.
leave_out_tests() {
  local reason=$1
  shift
  local listing count
  listing=$(ctest -N "$@")
  count=$(sed -n 's/^Total Tests: //p' <<<"$listing")
  [ "$count" -gt 0 ] || return 0
  skipped=$((skipped + count))
  leave_out "$(sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' <<<"$listing" | paste -sd ' '): $reason"
}
fuzz_seconds=${FUZZ_SECONDS:-60}
emulator=${PANORAMA_EMULATOR:-}
# The tests the emulator cannot run, as name patterns, each with its reason.
cannot_run=()
if [ -n "$emulator" ]; then
  # The leak checker stops the other threads of the process through ptrace,
  # which qemu-user does not emulate: the sanitized programs would end on its
  # fatal error. Addresses and undefined behaviour are checked all the same.
  export ASAN_OPTIONS=detect_leaks=0
  cannot_run=(
    '^Package\.' "building and checking the package runs dpkg-shlibdeps and lintian, which under $emulator take longer than the test waits"
    '^PixelBuffer\.(MoveAssignmentReleasesTheOldPicture|ReleasedPicturesLeaveNothingMapped)$' "/proc/self/statm, which these tests read, counts $emulator's own mappings too, which change beside the tests'"
  )
fi
# qemu-arm gives a process the whole 4 GB and maps its memory into the last
# 1 GB too (a picture at 0xfc3e68c4), which a 32-bit ARM kernel keeps for
# itself. AddressSanitizer there takes that part for the kernel's and has no
# shadow for it: its checks of a picture mapped there read qemu's own stack
# and libraries as shadow. Its reports were false, and the first one hung.
no_address_sanitizer=
if [ "$emulator" = qemu-arm ]; then
  no_address_sanitizer="under $emulator, AddressSanitizer on 32-bit ARM keeps no shadow for the top 1 GB, where $emulator maps the pictures"
fi
# Runs the tests that ctest ARGS... selects but those the emulator cannot
# run, which are named and counted as skipped.
run_ctest_emulated() {
  local jobs=$1
  shift
  local i patterns=()
  for ((i = 0; i < ${#cannot_run[@]}; i += 2)); do
    leave_out_tests "${cannot_run[i + 1]}" "$@" -R "${cannot_run[i]}"
    patterns+=("${cannot_run[i]}")
  done
  local exclude=()
  [ ${#patterns[@]} -eq 0 ] || exclude=(-E "$(IFS='|' && echo "${patterns[*]}")")
  run_ctest "$jobs" "$@" "${exclude[@]}"
}

echo "== source format"
# Every C++ file as .clang-format lays it out; clang-format --dry-run names the lines that differ.
find src layer tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 "clang-format-$CLANG_VERSION" --dry-run -Werror

echo "== release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPANORAMA_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
# The soak test runs only under the sanitizers, where leaks are checked.
if [ -z "$emulator" ]; then
  run_ctest "$jobs" --test-dir build -LE soak
else
  # One at a time: side by side under the emulator, their X servers and
  # window managers started later than the tests wait for them.
  run_ctest_emulated "$jobs" --test-dir build -LE 'soak|e2e'
  run_ctest_emulated 1 --test-dir build -L e2e
fi

if [ -n "$no_address_sanitizer" ]; then
  leave_out "the sanitizer build: $no_address_sanitizer"
else
  echo "== sanitizer build"
  cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_WERROR=ON -DBUILD_TESTING=ON \
    -DPANORAMA_SANITIZE=ON >/dev/null
  cmake --build build/sanitize -j "$jobs"
  # The end-to-end tests drive the release program; here the in-process ones
  # run, then the soak test on its own: beside other tests on a machine of two
  # processors its window manager did not maximise the window in time.
  run_ctest_emulated "$jobs" --test-dir build/sanitize -LE 'e2e|soak'
  if [ -z "$emulator" ]; then
    run_ctest 1 --test-dir build/sanitize -L soak
  else
    leave_out_tests "it checks for leaks, which the leak checker cannot under $emulator" --test-dir build/sanitize -L soak
  fi
fi

if [ -n "$emulator" ]; then
  # Measured under qemu-aarch64: 3 GB and 20 to 30 s before a test of a few
  # milliseconds; side by side the programs ran the machine out of memory.
  leave_out "the thread sanitizer build: under $emulator each of its test programs grows to 3 GB and takes 20 s or more to start"
elif [ "$(getconf LONG_BIT)" -eq 32 ]; then
  leave_out "the thread sanitizer build: ThreadSanitizer has no runtime for 32-bit processors"
else
  echo "== thread sanitizer build (the picture tests)"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_WERROR=ON -DBUILD_TESTING=ON \
    -DPANORAMA_SANITIZE_THREAD=ON >/dev/null
  cmake --build build/tsan -j "$jobs" --target graphics_test bmp2pam_test
  run_ctest "$jobs" --test-dir build/tsan/tests/graphics
fi

echo "== clang build (the picture tests)"
# What clang vectorises of the portable conversions runs only in an optimised
# build: the fuzzing build's checks keep those loops scalar.
cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DPANORAMA_WERROR=ON -DBUILD_TESTING=ON \
  "-DCMAKE_CXX_COMPILER=clang++-$CLANG_VERSION" >/dev/null
cmake --build build/clang -j "$jobs" --target graphics_test bmp2pam_test
run_ctest_emulated "$jobs" --test-dir build/clang/tests/graphics

if [ -n "$no_address_sanitizer" ]; then
  leave_out "fuzzing, whose build has AddressSanitizer: $no_address_sanitizer"
elif [ -f fuzz/run.sh ]; then
  echo "== fuzzing for ${fuzz_seconds}s"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAMA_FUZZ=ON \
    "-DCMAKE_CXX_COMPILER=clang++-$CLANG_VERSION" >/dev/null
  cmake --build build/fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz "$fuzz_seconds"
fi
for part in "${left_out[@]}"; do echo "skipped: $part"; done
echo "tests: $passed passed, $failed failed, $skipped skipped"
