#!/usr/bin/env bash
# tools/packages.sh on each release it knows, and on others, such as
# testing, where it asks apt-cache which clang the release's clang package
# stands for, fetching the package lists first where they are missing; and
# tools/deps.sh, which installs what is missing. Each runs as a user with
# sudo, or as root on a machine without sudo, as a fresh testing or unstable
# install is. apt-cache, apt-get, dpkg-query, id and sudo are stubs: nothing
# is fetched, installed or run as root. Usage: packages_test.sh TOOLS_FOLDER
set -euo pipefail
tools=$(realpath "$1")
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
# apt-get notes whether it runs through sudo, and whether an install may stop
# on a question, and fails unless it is root.
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
[ "$CASE_UID" -eq 0 ] || { echo "apt-get $*: not root" >>"$CASE/log"; exit 100; }
asks=
[ "$3" != install ] || [ "${DEBIAN_FRONTEND:-}" = noninteractive ] || asks=" (may ask questions)"
echo "${THROUGH_SUDO:+sudo }apt-get $*$asks" >>"$CASE/log"
[ "$1" = update ] || [ "$3" = update ] && touch "$CASE/updated"
exit 0
STUB
# dpkg-query knows the packages of the case's "installed" file.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
grep -qx "$package" "$CASE/installed" && printf 'install ok installed'
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
[ "$*" = -u ] && exec echo "$CASE_UID"
exit 1
STUB
# sudo, where the case has it, runs the command as root, in an environment of
# its own, as sudo's env_reset does.
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
if [ -z "$HAS_SUDO" ]; then echo "sudo: command not found" >&2; exit 127; fi
exec env -i PATH="$PATH" CASE="$CASE" CASE_UID=0 THROUGH_SUDO=1 "$@"
STUB
chmod +x "$stubs"/*

# What `apt-cache depends clang` prints where clang stands for clang-N.
depends() {
  printf 'clang\n  Depends: clang-%s\n  Breaks: <clang-3.5>\n  Replaces: <clang-3.5>\n' "$1"
}

failures=0
# new_case NAME AS: a case's folder, run AS user (uid 1000, with sudo) or root (uid 0, no sudo).
new_case() {
  export CASE=$scratch/$1
  mkdir "$CASE"
  : >"$CASE/log"
  : >"$CASE/installed"
  case $2 in
    user) environment=(env -u CLANG_VERSION CASE_UID=1000 HAS_SUDO=1) ;;
    root) environment=(env -u CLANG_VERSION CASE_UID=0 HAS_SUDO=) ;;
  esac
  environment+=(PATH="$stubs:$PATH")
}
# expect_calls NAME CALLS: the apt calls, separated by ";", that the case made.
expect_calls() {
  if [ "$(paste -sd ';' "$CASE/log")" != "$2" ]; then
    echo "FAIL $1: apt calls \"$2\" expected, made \"$(paste -sd ';' "$CASE/log")\"" "$(cat "$CASE/stderr")"
    failures=$((failures + 1))
  fi
}

# check NAME AS CODENAME CACHED FETCHED EXPECTED_VERSION EXPECTED_APT_CALLS [CLANG_VERSION]
check() {
  local name=$1 as=$2 codename=$3 cached=$4 fetched=$5 expected=$6 calls=$7 chosen=${8:-}
  new_case "$name" "$as"
  printf 'ID=debian\nVERSION_CODENAME=%s\n' "$codename" >"$CASE/os-release"
  printf '%s' "$cached" >"$CASE/cached"
  printf '%s' "$fetched" >"$CASE/fetched"
  environment+=(OS_RELEASE_FILE="$CASE/os-release")
  [ -z "$chosen" ] || environment+=(CLANG_VERSION="$chosen")
  local packages
  packages=$("${environment[@]}" bash -c 'set -euo pipefail; source "$1"; echo "$CLANG_VERSION: ${TEST_PACKAGES[*]}"' \
    _ "$tools/packages.sh" 2>"$CASE/stderr") || true
  local want="$expected: .*\bclang-$expected clang-format-$expected libclang-rt-$expected-dev\b"
  if ! grep -qE "^$want" <<<"$packages"; then
    echo "FAIL $name: clang $expected expected, packages.sh gives \"$packages\"" "$(cat "$CASE/stderr")"
    failures=$((failures + 1))
  fi
  expect_calls "$name" "$calls"
}

lookup='apt-cache depends clang'
check bookworm user bookworm "" "" 14 ""
check trixie user trixie "" "" 19 ""
check chosen-by-the-user user bookworm "" "" 17 "" 17
check testing-two-digits user forky "$(depends 21)" "" 21 "$lookup"
check testing-one-digit user forky "$(depends 9)" "" 9 "$lookup"
check lists-not-yet-fetched user sid "" "$(depends 22)" 22 "$lookup;sudo apt-get update -q;$lookup"
check lists-not-yet-fetched-as-root-without-sudo root forky "" "$(depends 21)" 21 "$lookup;apt-get update -q;$lookup"

# check_deps NAME AS INSTALLED EXPECTED_APT_CALLS PACKAGE...: deps.sh installs
# what of PACKAGE... is not in INSTALLED (names separated by spaces), and succeeds.
check_deps() {
  local name=$1 as=$2 installed=$3 calls=$4
  shift 4
  new_case "deps-$name" "$as"
  tr ' ' '\n' <<<"$installed" >"$CASE/installed"
  if ! "${environment[@]}" bash "$tools/deps.sh" "$@" 2>"$CASE/stderr"; then
    echo "FAIL deps-$name: deps.sh failed" "$(cat "$CASE/stderr")"
    failures=$((failures + 1))
  fi
  expect_calls "deps-$name" "$calls"
}

apt='apt-get -o DPkg::Lock::Timeout=600'
install="install -y -q --no-install-recommends"
check_deps nothing-missing user "cmake g++" "" cmake g++
check_deps through-sudo user "cmake" "sudo $apt update -q;sudo $apt $install g++ xvfb" cmake g++ xvfb
check_deps as-root-without-sudo root "" "$apt update -q;$apt $install cmake g++" cmake g++

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "packages.sh and deps.sh: every release's clang and every install as expected"
