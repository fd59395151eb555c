#!/usr/bin/env bash
# What the README has a new user do, in its order, in a fresh copy of the
# sources with no build folder: the run command (here without a display, so
# that the viewer says so and ends), then the installation under a prefix and
# the Debian package, each straight after it, with nothing built in between.
#
# Usage: readme_steps_test.sh SOURCE_FOLDER BUILD_FOLDER JOBS
set -euo pipefail
source_folder=$1 build_folder=$2
export CMAKE_BUILD_PARALLEL_LEVEL=$3  # the run command's build takes no more
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/fresh_copy.sh"
fresh_copy "$source_folder" "$build_folder" "$scratch/panorama"
cd "$scratch/panorama"

# step NAME EXPECTED_STATUS COMMAND...: runs the step, its output in NAME.log,
# and ends the test, with that output, where its status is not the one expected.
step() {
  local name=$1 expected=$2
  shift 2
  local status=0
  "$@" >"$scratch/$name.log" 2>&1 || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "$name: exit status $status, $expected expected; its output ends:" >&2
    tail -n 30 "$scratch/$name.log" >&2
    exit 1
  fi
}

# Without a display the viewer opens nothing and ends with status 1, after the build.
step run 1 env -u DISPLAY -u WAYLAND_DISPLAY bash tools/run.sh
if ! grep -q "^To try it without a desktop: xvfb-run -a bash tools/run.sh$" "$scratch/run.log"; then
  echo "the run command did not say how to try the viewer without a desktop:" >&2
  tail -n 5 "$scratch/run.log" >&2
  exit 1
fi

step install 0 cmake --install build --prefix "$scratch/prefix"
for file in bin/panorama share/man/man1/panorama.1.gz share/doc/panorama/changelog.gz \
  share/applications/panorama.desktop share/metainfo/org.example.panorama.metainfo.xml; do
  if [ ! -f "$scratch/prefix/$file" ]; then
    echo "installed without $file" >&2
    exit 1
  fi
done

step package 0 bash -c 'cd build && cpack -G DEB'
packages=(build/panorama_*.deb)
if [ ! -f "${packages[0]}" ]; then
  echo "cpack made no package in build/:" >&2
  tail -n 10 "$scratch/package.log" >&2
  exit 1
fi
echo "after the run command: installed under a prefix and packaged as ${packages[0]#build/}"
