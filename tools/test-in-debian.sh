#!/usr/bin/env bash
# tools/test-in-debian.sh RELEASE [ARCH]
#   RELEASE: bookworm, trixie or forky; ARCH: amd64, i386, arm64 or armhf
#   (the machine's own by default).
# Runs the test command, `bash tools/test.sh`, on a fresh minimal install of a
# Debian release for a processor: makes a chroot with mmdebstrap, clones the
# current commit into it and runs the command there, as root. Prints the
# command's closing line and exits with its status; its whole output stays in
# build/test-in-debian-RELEASE-ARCH.log. Everything it makes is unmounted and
# removed at the end, also when interrupted. Needs root (or sudo).
#
# The chroot's sources are the machine's own Debian archives, with RELEASE's
# suites in place of the machine's (tools/debian_sources.py), or the archive
# at MIRROR=URI when that is set.
#
# The machine runs its own architecture and its 32-bit partner (i386 beside
# amd64, armhf beside arm64) natively; any other through qemu-user-static,
# whose binfmt entry is installed and enabled where it is not. Under
# emulation the test command is started with PANORAMA_EMULATOR set to the
# emulator's name and skips what the emulator cannot run.
set -euo pipefail
usage() { echo "usage: $0 bookworm|trixie|forky [amd64|i386|arm64|armhf]" >&2; }
[ $# -ge 1 ] && [ $# -le 2 ] || {
  usage
  exit 2
}
release=$1
case $release in
  bookworm | trixie) testing=() ;;
  forky) testing=(--testing) ;;
  *)
    usage
    exit 2
    ;;
esac
machine_arch=$(dpkg --print-architecture)
arch=${2:-$machine_arch}
case $arch in
  amd64) emulator=qemu-x86_64 ;;
  i386) emulator=qemu-i386 ;;
  arm64) emulator=qemu-aarch64 ;;
  armhf) emulator=qemu-arm ;;
  *)
    usage
    exit 2
    ;;
esac
case $machine_arch:$arch in
  "$arch:$arch" | amd64:i386 | arm64:armhf) emulator="" ;;
esac
[ "$(id -u)" -eq 0 ] || exec sudo -- bash "$0" "$@"

cd "$(dirname "$0")/.."
bash tools/deps.sh mmdebstrap python3
# For another architecture than the machine's, mmdebstrap asks arch-test
# whether the machine runs its programs.
[ "$arch" = "$machine_arch" ] || bash tools/deps.sh arch-test
if [ -n "$emulator" ]; then
  bash tools/deps.sh qemu-user-static binfmt-support
  # A registered entry may have been disabled in the kernel, which
  # update-binfmts does not see; one never registered it registers.
  binfmt_entry=/proc/sys/fs/binfmt_misc/$emulator
  if [ -e "$binfmt_entry" ]; then
    [ "$(head -n 1 "$binfmt_entry")" = enabled ] || echo 1 >"$binfmt_entry"
  else
    update-binfmts --enable "$emulator" || true
  fi
  if [ "$(head -n 1 "$binfmt_entry" 2>/dev/null)" != enabled ]; then
    echo "test-in-debian: the kernel does not run $arch programs through $emulator ($binfmt_entry)" >&2
    exit 1
  fi
fi
mkdir -p build
log=$PWD/build/test-in-debian-$release-$arch.log

mounted=()
child=""
# Runs a command in the background and waits for it, so that a signal to this
# script is handled at once, not only once the command has ended.
run() {
  "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=""
  return "$status"
}

mounts_under_root() {
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo
}
processes_in_root() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ]; then echo "$pid"; fi
  done
}
# Stops what still runs, unmounts in the reverse order of mounting and
# removes the chroot only once nothing is mounted under it.
clean_up() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  local pid pids attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(processes_in_root)
    [ -n "$pids" ] || break
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
    sleep 0.5
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" || true
  done
  if [ -n "$(mounts_under_root)" ]; then
    echo "test-in-debian: still mounted, left in place: $(mounts_under_root | tr '\n' ' ')" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}

work=$(mktemp -d "/var/tmp/panorama-$release-$arch.XXXXXX")
root=$work/root
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Through sudo the clone is another user's, which git reads only when told to.
printf '[safe]\n\tdirectory = %s\n\tdirectory = %s/.git\n' "$PWD" "$PWD" >"$work/gitconfig"
export GIT_CONFIG_GLOBAL=$work/gitconfig
commit=$(git rev-parse HEAD)

listed=$(python3 tools/debian_sources.py "$release" "${testing[@]}" --key-folder "$work/keys")
mapfile -t sources <<<"$listed"
# The keyring files the entries name (beside fingerprints), which the
# chroot's apt needs as well; its own keyring package may already have put a
# newer one in their place.
mapfile -t keyrings < <(sed -n 's/.*signed-by=\([^] ]*\).*/\1/p' <<<"$listed" | tr ',' '\n' | grep '^/' | sort -u)
# An https archive is checked against the certificate authorities.
include=()
if grep -q ' https://' <<<"$listed"; then include=(--include=ca-certificates); fi

echo "== Debian $release $arch${emulator:+ (through $emulator)}: a minimal chroot in $root"
printf '   %s\n' "${sources[@]}"
run mmdebstrap --quiet --variant=apt --architectures="$arch" "${include[@]}" "$release" "$root" "${sources[@]}"
for keyring in "${keyrings[@]}"; do
  [ -e "$root$keyring" ] || install -D -m 644 "$keyring" "$root$keyring"
done
# Packages installed later start no services inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf"

git clone --quiet --no-local --no-checkout "$PWD" "$root/root/panorama"
git -C "$root/root/panorama" checkout --quiet --detach "$commit"

# Each noted before it is mounted, so that an interruption leaves none behind.
mounted+=("$root/proc")
mount -t proc proc "$root/proc"
for dir in sys dev; do
  mounted+=("$root/$dir")
  mount --rbind "/$dir" "$root/$dir"
  # Unmounting the chroot's copy must leave the machine's own mounts alone.
  mount --make-rslave "$root/$dir"
done

echo "== Debian $release $arch: bash tools/test.sh (commit ${commit:0:12}, output in $log)"
status=0
run chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  ${emulator:+"PANORAMA_EMULATOR=$emulator"} bash -c 'cd /root/panorama && bash tools/test.sh' >"$log" 2>&1 || status=$?
closing=$(grep -E '^tests: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$log" | tail -n 1 || true)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
fi
echo "${closing:-the test command stopped before its closing line (exit $status)}"
exit "$status"
