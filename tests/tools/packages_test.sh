#!/usr/bin/env bash
# tools/packages.sh on each release it knows, and on others, such as
# testing, where it asks apt-cache which clang the release's clang package
# stands for, fetching the package lists first where they are missing.
# apt-cache, apt-get and sudo are stubs: nothing is fetched, installed or
# run as root. Usage: packages_test.sh tools/packages.sh
set -euo pipefail
script=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
stubs=$scratch/bin
mkdir "$stubs"

# apt-cache answers `depends clang` from the case's lists: the file "fetched"
# once apt-get update has run, "cached" before.
cat >"$stubs/apt-cache" <<'STUB'
#!/bin/sh
echo "apt-cache $*" >>"$CASE/log"
[ "$*" = "depends clang" ] || exit 100
if [ -e "$CASE/updated" ]; then cat "$CASE/fetched"; else cat "$CASE/cached"; fi
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$CASE/log"
[ "$1" = update ] && touch "$CASE/updated"
STUB
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$stubs"/*

# What `apt-cache depends clang` prints where clang stands for clang-N.
depends() {
  printf 'clang\n  Depends: clang-%s\n  Breaks: <clang-3.5>\n  Replaces: <clang-3.5>\n' "$1"
}

failures=0
# check NAME CODENAME CACHED FETCHED EXPECTED_VERSION EXPECTED_APT_CALLS [CLANG_VERSION]
check() {
  local name=$1 codename=$2 cached=$3 fetched=$4 expected=$5 calls=$6 chosen=${7:-}
  export CASE=$scratch/$name
  mkdir "$CASE"
  printf 'ID=debian\nVERSION_CODENAME=%s\n' "$codename" >"$CASE/os-release"
  printf '%s' "$cached" >"$CASE/cached"
  printf '%s' "$fetched" >"$CASE/fetched"
  : >"$CASE/log"
  local environment=(env -u CLANG_VERSION PATH="$stubs:$PATH" OS_RELEASE_FILE="$CASE/os-release")
  [ -z "$chosen" ] || environment+=(CLANG_VERSION="$chosen")
  local packages
  packages=$("${environment[@]}" bash -c 'set -euo pipefail; source "$1"; echo "$CLANG_VERSION: ${TEST_PACKAGES[*]}"' \
    _ "$script" 2>"$CASE/stderr") || true
  local want="$expected: .*\bclang-$expected clang-format-$expected libclang-rt-$expected-dev\b"
  if ! grep -qE "^$want" <<<"$packages"; then
    echo "FAIL $name: clang $expected expected, packages.sh gives \"$packages\"" "$(cat "$CASE/stderr")"
    failures=$((failures + 1))
  fi
  if [ "$(paste -sd ';' "$CASE/log")" != "$calls" ]; then
    echo "FAIL $name: apt calls \"$calls\" expected, made \"$(paste -sd ';' "$CASE/log")\""
    failures=$((failures + 1))
  fi
}

lookup='apt-cache depends clang'
check bookworm bookworm "" "" 14 ""
check trixie trixie "" "" 19 ""
check chosen-by-the-user bookworm "" "" 17 "" 17
check testing-two-digits forky "$(depends 21)" "" 21 "$lookup"
check testing-one-digit forky "$(depends 9)" "" 9 "$lookup"
check lists-not-yet-fetched sid "" "$(depends 22)" 22 "$lookup;apt-get update -q;$lookup"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "packages.sh: every release's clang as expected"
