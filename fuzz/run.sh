#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR SECONDS
# Writes the seed corpus, runs the picture reader's fuzzer for SECONDS and
# prints the number of executions reached. Fails when the fuzzer finds a
# crash, a leak, a hang, an allocation of 2 GB or more, or a process larger
# than FUZZ_RSS_LIMIT_MB (2048 unless set; 0 checks no size); the input that
# caused it is kept in BUILD_DIR/fuzz-run/artifacts.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
run="$build/fuzz-run"
rm -rf "$run/seeds" "$run/artifacts"
mkdir -p "$run/seeds" "$run/corpus" "$run/artifacts"

"$build/bmp_fuzz_seeds" "$run/seeds"
status=0
"$build/bmp_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="${FUZZ_RSS_LIMIT_MB:-2048}" \
  -malloc_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" "$run/seeds" \
  >"$run/fuzz.log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/fuzz.log" | tail -n 1)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$run/fuzz.log" >&2
  echo "fuzzing failed (exit $status) after ${executions:-?} executions; log: $run/fuzz.log" >&2
  exit 1
fi
echo "fuzzing: ${executions} executions in ${seconds}s, no failure"
