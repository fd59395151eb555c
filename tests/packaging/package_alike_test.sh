#!/usr/bin/env bash
# The Debian package built twice from the same sources: copied into two
# folders of different names, built one after the other under different
# umasks and packaged at different times, with SOURCE_DATE_EPOCH unset. The
# two .deb files must be the same byte for byte, and every file in them must
# carry the time of the changelog's latest entry; packaged again with
# SOURCE_DATE_EPOCH set, they carry that time. On a difference, diffoscope
# (where installed) says what differs.
#
# Usage: package_alike_test.sh SOURCE_FOLDER BUILD_FOLDER CXX_COMPILER JOBS
# BUILD_FOLDER, the folder of the build that runs this test, stays out of
# the copies, as do the source folder's build/ and .git.
set -euo pipefail
source_folder=$1 build_folder=$2 compiler=$3 jobs=$4
unset SOURCE_DATE_EPOCH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/fresh_copy.sh"

# package FOLDER UMASK: copies the sources into FOLDER, each file with the
# time of the copy as a fresh clone has, builds the program and what the
# package holds besides (not the tests), and packages it there.
package() {
  local folder=$1
  if ! (
    umask "$2" &&
      fresh_copy "$source_folder" "$build_folder" "$folder" &&
      cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        "-DCMAKE_CXX_COMPILER=$compiler" >"$folder/configure.log" 2>&1 &&
      cmake --build "$folder/build" -j "$jobs" --target panorama packaging_files >"$folder/build.log" 2>&1 &&
      cd "$folder/build" && cpack -G DEB >"$folder/cpack.log" 2>&1
  ); then
    echo "building or packaging in $folder failed:" >&2
    tail -n 30 "$folder"/*.log >&2
    return 1
  fi
  echo "$folder"/build/*.deb
}

# The times of the files in a package's data archive, each once.
file_times() {
  dpkg-deb --fsys-tarfile "$1" | TZ=UTC0 tar -tv --full-time -f - | awk '{print $4, $5}' | sort -u
}

first=$(package "$scratch/a" 022)
# At least a second later, so that no time from the build's clock can match.
sleep 1
second=$(package "$scratch/second-folder-of-a-longer-name" 077)

if ! cmp "$first" "$second"; then
  if command -v diffoscope >/dev/null; then
    diffoscope --text - --max-report-size 200000 "$first" "$second" || true
  else
    echo "diffoscope is not installed: install it to see what differs" >&2
  fi
  exit 1
fi

changelog_time=$(sed -n 's/^ -- .*>  //p' "$source_folder/packaging/changelog" | head -n 1)
expected=$(date --utc --date "$changelog_time" '+%F %T')
actual=$(file_times "$first")
if [ "$actual" != "$expected" ]; then
  echo "the files carry the times \"$actual\", not the changelog's \"$expected\"" >&2
  exit 1
fi

(cd "$scratch/a/build" && SOURCE_DATE_EPOCH=1000000000 cpack -G DEB >/dev/null 2>&1)
actual=$(file_times "$first")
if [ "$actual" != "2001-09-09 01:46:40" ]; then
  echo "packaged with SOURCE_DATE_EPOCH=1000000000, the files carry the times \"$actual\"" >&2
  exit 1
fi
echo "the two packages are the same: $(sha256sum <"$first")"
