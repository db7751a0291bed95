#!/usr/bin/env bash
# Builds the emulated PC's disk once per package list and recipe: Debian 12
# with 32-bit Wine, i386 Mesa and Xvfb, packed with mkfs.ext4 -d, plus its
# kernel and initrd, in the machine's cache. Prints that directory last.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
. "$here/lib/chroot.sh"

guest=$repo/tests/emulator
cache=${VELOMIRE_CACHE:-/var/cache/velomire}/emulator
# What the image holds comes from these; the run's own checks come on a
# second disk and change nothing here.
key=$(cat "$guest/guest-packages.txt" "$guest/guest-init.sh" "$0" "$here/debootstrap-root.sh" |
        sha256sum | cut -c1-16)
image=$cache/guest-$key
mkdir -p "$cache"
if [ -f "$image/ready" ]; then echo "$image"; exit 0; fi

[ "$(id -u)" -eq 0 ] || { echo "emulator-image: run as root to build the guest image" >&2; exit 1; }
# One build at a time on this machine; a run that waited finds it done.
exec 9>"$cache/.lock"
flock 9
if [ -f "$image/ready" ]; then echo "$image"; exit 0; fi

work=$(mktemp -d /var/tmp/velomire-guest.XXXXXX)
trap 'chroot_release "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
root=$work/root
start=$(date +%s)
step() { echo "== emulator image [$(( $(date +%s) - start )) s] $*" >&2; }

step "debootstrap"
"$here/debootstrap-root.sh" "$root" >&2
chroot_copy_apt_config "$root"
chroot_mount "$root"
# No service starts inside a root that is being built.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

step "the guest's packages"
packages=$(grep -v '^#' "$guest/guest-packages.txt" | xargs)
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive /bin/sh -c "
    set -e
    dpkg --add-architecture i386
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $packages >/dev/null
    apt-get clean" </dev/null >&2 &
wait $!  # in the background, so that an interruption reaches the trap at once
chroot_unmount "$root"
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
rm -rf "$image"
mv "$work/out" "$image"
step "done: $image"
echo "$image"
