#!/usr/bin/env bash
# Builds the emulated PC's disk once per release, package list and recipe:
# Debian $VELOMIRE_GUEST_SUITE (default trixie) with 32-bit Wine, i386 Mesa
# and Xvfb, packed with mkfs.ext4 -d, plus its kernel and initrd, in the
# machine's cache. Prints that directory last. The root is built in a private
# mount and PID namespace (lib/private-root.sh) and removed from outside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
. "$here/lib/chroot.sh"
. "$here/lib/private-root.sh"
suite=${VELOMIRE_GUEST_SUITE:-trixie}

guest=$repo/tests/emulator
cache=${VELOMIRE_CACHE:-/var/cache/velomire}/emulator
# What the image holds comes from these; the run's own checks come on a
# second disk and change nothing here.
key=$( (echo "$suite"; cat "$guest/guest-packages.txt" "$guest/guest-init.sh" "$0" "$here/debootstrap-root.sh") |
        sha256sum | cut -c1-16)
image=$cache/guest-$key
mkdir -p "$cache"
if [ -f "$image/ready" ]; then echo "$image"; exit 0; fi

start=$(date +%s)
step() { echo "== emulator image [$(( $(date +%s) - start )) s] $*" >&2; }

# Inside the namespace: WORK/root is built and packed into WORK/out.
if [ "${1:-}" = --inside ]; then
  work=$2
  root=$work/root
  step "debootstrap $suite"
  "$here/debootstrap-root.sh" "$root" "$suite" >&2
  chroot_copy_apt_config "$root" "$suite"
  chroot_mount "$root"

  step "the guest's packages"
  packages=$(grep -v '^#' "$guest/guest-packages.txt" | xargs)
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive /bin/sh -c "
      set -e
      dpkg --add-architecture i386
      apt-get update -qq
      apt-get install -y -qq --no-install-recommends $packages >/dev/null
      apt-get clean" </dev/null >&2
  # Packed as files: nothing mounted may be inside.
  chroot_unmount "$root"
  # debootstrap-root.sh's: no service starts while the root is built, but the
  # booted guest is a machine of its own.
  rm -f "$root/usr/sbin/policy-rc.d"
  rm -rf "$root/var/lib/apt/lists/"*
  install -m 755 "$guest/guest-init.sh" "$root/sbin/velomire-init"

  step "the disk image"
  mkdir -p "$work/out"
  cp "$root"/boot/vmlinuz-* "$work/out/vmlinuz"
  cp "$root"/boot/initrd.img-* "$work/out/initrd.img"
  size=$(( $(du -sm "$root" | cut -f1) * 13 / 10 + 512 ))
  mkfs.ext4 -q -F -L velomire-guest -d "$root" "$work/out/rootfs.img" "${size}M"
  touch "$work/out/ready"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || { echo "emulator-image: run as root to build the guest image" >&2; exit 1; }
# One build at a time on this machine; a run that waited finds it done.
exec 9>"$cache/.lock"
flock 9
if [ -f "$image/ready" ]; then echo "$image"; exit 0; fi

work=$(mktemp -d /var/tmp/velomire-guest.XXXXXX)
trap 'private_root_finish' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
private_root_start "$work" bash "$0" --inside "$work"
private_root_wait  # in the background, so that an interruption reaches the trap at once
rm -rf "$image"
mv "$work/out" "$image"
step "done: $image"
echo "$image"
