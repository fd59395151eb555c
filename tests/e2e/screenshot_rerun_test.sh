#!/usr/bin/env bash
# tools/screenshot.sh, run twice, takes the same picture byte for byte, so
# that retaking the README's screenshot leaves the checkout as it was.
# Usage: screenshot_rerun_test.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
source_folder=$1 build_folder=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for take in first second; do
  if ! bash "$source_folder/tools/screenshot.sh" "$build_folder" "$scratch/$take.png" >"$scratch/$take.log" 2>&1; then
    echo "the $take screenshot failed:" >&2
    cat "$scratch/$take.log" >&2
    exit 1
  fi
done
if ! cmp -s "$scratch/first.png" "$scratch/second.png"; then
  differing=$(compare -metric AE "$scratch/first.png" "$scratch/second.png" null: 2>&1 || true)
  echo "the two screenshots differ: $(identify -format '%wx%h ' "$scratch/first.png" "$scratch/second.png")," \
    "$differing pixels apart" >&2
  exit 1
fi
echo "both screenshots the same: $(identify -format '%wx%h' "$scratch/first.png")"
