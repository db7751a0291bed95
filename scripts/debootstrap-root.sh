#!/usr/bin/env bash
# Makes a pristine Debian 12 minbase root in DIR (which must be empty or
# missing). The debootstrap result is cached as a tarball in the machine's
# cache, untouched by anything installed later, so the next root takes seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/apt-source.sh"

root=${1:?usage: debootstrap-root.sh DIR}
cache=${VELOMIRE_CACHE:-/var/cache/velomire}
mirror=$(debian_mirror bookworm)
key=$(printf '%s\n' bookworm minbase amd64 "$mirror" | sha256sum | cut -c1-16)
tarball=$cache/debootstrap/bookworm-minbase-amd64-$key.tar

mkdir -p "$root" "$cache/debootstrap"
if [ ! -f "$tarball" ]; then
  command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >&2; exit 1; }
  echo "== debootstrap --variant=minbase bookworm from $mirror"
  debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -n 30 "$root.debootstrap.log" >&2; exit 1; }
  rm -f "$root.debootstrap.log"
  # Another run may be caching the same result: the rename is atomic.
  tar -C "$root" --numeric-owner -cf "$tarball.$$" .
  mv -f "$tarball.$$" "$tarball"
else
  tar -C "$root" --numeric-owner -xf "$tarball"
fi
# A root made in a mktemp directory would keep its 0700: other users (apt's
# _apt among them) could reach nothing inside.
chmod 755 "$root"
