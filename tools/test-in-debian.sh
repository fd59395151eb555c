#!/usr/bin/env bash
# tools/test-in-debian.sh RELEASE    (bookworm, trixie or forky)
# Runs the test command, `bash tools/test.sh`, on a fresh minimal install of a
# Debian release: makes a chroot with mmdebstrap, clones the current commit
# into it and runs the command there, as root. Prints the command's closing
# line and exits with its status; its whole output stays in
# build/test-in-debian-RELEASE.log. Everything it makes is unmounted and
# removed at the end, also when interrupted. Needs root (or sudo) and the
# Debian archive.
set -euo pipefail
usage() { echo "usage: $0 bookworm|trixie|forky" >&2; }
[ $# -eq 1 ] || {
  usage
  exit 2
}
release=$1
mirror=http://deb.debian.org/debian
case $release in
  bookworm | trixie)
    sources=("deb $mirror $release main" "deb $mirror $release-updates main"
      "deb http://deb.debian.org/debian-security $release-security main")
    ;;
  forky)
    # Testing's Release file runs out now and then before the next one is
    # published; apt may use it all the same, for this suite alone.
    sources=("deb [check-valid-until=no] $mirror $release main")
    ;;
  *)
    usage
    exit 2
    ;;
esac
[ "$(id -u)" -eq 0 ] || exec sudo -- bash "$0" "$@"

cd "$(dirname "$0")/.."
bash tools/deps.sh mmdebstrap
mkdir -p build
log=$PWD/build/test-in-debian-$release.log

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

work=$(mktemp -d "/var/tmp/panorama-$release.XXXXXX")
root=$work/root
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Through sudo the clone is another user's, which git reads only when told to.
printf '[safe]\n\tdirectory = %s\n\tdirectory = %s/.git\n' "$PWD" "$PWD" >"$work/gitconfig"
export GIT_CONFIG_GLOBAL=$work/gitconfig
commit=$(git rev-parse HEAD)

echo "== Debian $release: a minimal chroot in $root"
run mmdebstrap --quiet --variant=apt "$release" "$root" "${sources[@]}"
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

echo "== Debian $release: bash tools/test.sh (commit ${commit:0:12}, output in $log)"
status=0
run chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  bash -c 'cd /root/panorama && bash tools/test.sh' >"$log" 2>&1 || status=$?
closing=$(grep -E '^tests: [0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
fi
echo "${closing:-the test command stopped before its closing line (exit $status)}"
exit "$status"
