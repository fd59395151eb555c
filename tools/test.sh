#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the picture
# tests under ThreadSanitizer and built with clang, and a bounded run of the
# picture reader's fuzzer. Each build and each test run is a preset of
# CMakePresets.json. Exits non-zero on any failure. Closes on the line
# "tests: N passed, N failed, N skipped", counted from ctest's JUnit files by
# tools/junit_counts.py, where a test that skipped itself is counted as
# skipped, never as passed.
#
# PANORAMA_EMULATOR, when set, names the emulator that runs this system's
# programs, such as qemu-aarch64 (tools/test-in-debian.sh sets it for a
# chroot of another processor); what the emulator cannot run, listed in
# tests/left-out-under-emulators.tsv, is then left out, each part named with
# the reason in the output. So is the thread sanitizer build on a 32-bit
# processor, which it does not support.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
bash tools/deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
# Tests side by side, but where a test preset asks for one at a time.
export CTEST_PARALLEL_LEVEL=$jobs
results=$PWD/build/test-results
rm -rf "$results"
mkdir -p "$results"
runs=0 left_out_count=0 left_out=()
fuzz_seconds=${FUZZ_SECONDS:-60}
emulator=${PANORAMA_EMULATOR:-}

# The rows of the left-out list that name this emulator.
rule_presets=() rule_tests=() rule_reasons=()
if [ -n "$emulator" ]; then
  # The leak checker cannot run under the emulator (the list says why), and
  # would end every sanitized program; addresses and undefined behaviour are
  # checked all the same.
  export ASAN_OPTIONS=detect_leaks=0
  # The fuzzer's process size counts the emulator's own heap, which qemu-user
  # grows by about 140 kB an execution (5 GB in a minute under qemu-aarch64,
  # where the fuzzer itself takes 430 MB natively); each allocation's size is
  # still checked.
  export FUZZ_RSS_LIMIT_MB=0
  row=0
  while IFS=$'\t' read -r pattern preset tests reason; do
    row=$((row + 1))
    case $pattern in '' | '#'*) continue ;; esac
    if [ -z "$reason" ]; then
      echo "tests/left-out-under-emulators.tsv:$row: not four fields separated by tabs" >&2
      exit 1
    fi
    # shellcheck disable=SC2053 # the first field is a pattern
    [[ $emulator == $pattern ]] || continue
    rule_presets+=("$preset") rule_tests+=("$tests") rule_reasons+=("$reason")
  done <tests/left-out-under-emulators.tsv
fi

# Says which part of the tests is not run here, and why; repeated at the end.
leave_out() {
  echo "== skipped: $1"
  left_out+=("$1")
}
# Whether the build of configure preset PRESET runs here; where it does not,
# says why.
builds_here() {
  local preset=$1 i
  for i in "${!rule_presets[@]}"; do
    if [ "${rule_presets[i]}" = "$preset" ] && [ "${rule_tests[i]}" = '*' ]; then
      leave_out "the $preset build, under $emulator: ${rule_reasons[i]}"
      return 1
    fi
  done
}
# Configures and builds PRESET.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}
# Leaves out the tests of test preset PRESET that ctest ARGS... selects,
# counting them as skipped.
leave_out_tests() {
  local preset=$1 reason=$2
  shift 2
  local listing count
  listing=$(ctest --preset "$preset" -N --no-tests=ignore "$@")
  count=$(sed -n 's/^Total Tests: //p' <<<"$listing")
  [ "$count" -gt 0 ] || return 0
  left_out_count=$((left_out_count + count))
  leave_out "$(sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' <<<"$listing" | paste -sd ' '), under $emulator: $reason"
}
# The indices of the left-out rows that apply to test preset PRESET.
rules_for() {
  local i
  for i in "${!rule_presets[@]}"; do
    if [ "${rule_presets[i]}" = "$1" ] || [ "${rule_presets[i]}" = '*' ]; then echo "$i"; fi
  done
}
# Runs test preset PRESET but the tests the emulator cannot run, which are
# named and counted as skipped. Each run writes its results into a JUnit file
# of its own, from which the closing line is counted.
run_tests() {
  local preset=$1 rules i patterns=()
  mapfile -t rules < <(rules_for "$preset")
  for i in "${rules[@]}"; do
    if [ "${rule_tests[i]}" = '*' ]; then
      leave_out_tests "$preset" "${rule_reasons[i]}"
      return 0
    fi
  done
  for i in "${rules[@]}"; do
    leave_out_tests "$preset" "${rule_reasons[i]}" -R "${rule_tests[i]}"
    patterns+=("${rule_tests[i]}")
  done
  local exclude=()
  [ ${#patterns[@]} -eq 0 ] || exclude=(-E "$(IFS='|' && echo "${patterns[*]}")")
  runs=$((runs + 1))
  ctest --preset "$preset" --output-junit "$results/$runs-$preset.xml" "${exclude[@]}"
}

echo "== source format"
# Every C++ file as .clang-format lays it out; clang-format --dry-run names the lines that differ.
find src layer tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 "clang-format-$CLANG_VERSION" --dry-run -Werror

echo "== release build"
build release
if [ -z "$emulator" ]; then
  run_tests release
else
  run_tests release-in-process
  run_tests release-e2e
fi

if builds_here sanitize; then
  echo "== sanitizer build"
  build sanitize
  run_tests sanitize
  run_tests sanitize-soak
fi

if builds_here tsan; then
  if [ "$(getconf LONG_BIT)" -eq 32 ]; then
    leave_out "the thread sanitizer build: ThreadSanitizer has no runtime for 32-bit processors"
  else
    echo "== thread sanitizer build (the picture tests)"
    build tsan
    run_tests tsan
  fi
fi

if builds_here clang; then
  echo "== clang build (the picture tests)"
  build clang
  run_tests clang
fi

if builds_here fuzz; then
  echo "== fuzzing for ${fuzz_seconds}s"
  build fuzz
  bash fuzz/run.sh build/fuzz "$fuzz_seconds"
fi
for part in "${left_out[@]}"; do echo "skipped: $part"; done
python3 tools/junit_counts.py --left-out "$left_out_count" "$results"/*.xml
