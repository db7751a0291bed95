#!/usr/bin/env bash
# Makes a pristine Debian minbase root of SUITE (default: $VELOMIRE_SUITE, else
# trixie) in DIR, which must be empty or missing, from the Debian mirror this
# machine's apt names (or $VELOMIRE_MIRROR), where no service starts
# (usr/sbin/policy-rc.d exits 101). The debootstrap result is cached
# as a tarball per suite and mirror, untouched by anything installed later, so
# the next root takes seconds. Its apt sources name SUITE only.
#   debootstrap-root.sh DIR [SUITE]
#   debootstrap-root.sh --tarball [SUITE]   prints the cached tarball's path
#                                            (and makes it when missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/apt-source.sh"

root=${1:?usage: debootstrap-root.sh DIR [SUITE]}
suite=${2:-${VELOMIRE_SUITE:-trixie}}
cache=${VELOMIRE_CACHE:-/var/cache/velomire}
mirror=$(debian_mirror archive) || {
  echo "debootstrap-root: no Debian archive mirror in /etc/apt; set VELOMIRE_MIRROR" >&2; exit 1; }
key=$(printf '%s\n' "$suite" minbase amd64 "$mirror" | sha256sum | cut -c1-16)
tarball=$cache/debootstrap/$suite-minbase-amd64-$key.tar
if [ "$root" = --tarball ]; then
  if [ ! -f "$tarball" ]; then
    scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/debootstrap.XXXXXX")
    bash "$0" "$scratch/root" "$suite" >&2 || { rm -rf --one-file-system "$scratch"; exit 1; }
    rm -rf --one-file-system "$scratch"
  fi
  echo "$tarball"
  exit 0
fi

mkdir -p "$root" "$cache/debootstrap"
apt_source_root_ok debootstrap-root "$root" || exit 1
# What an interrupted run was still packing (its namespace was ended at once,
# with no chance to clean up) is only a leftover after a while.
find "$cache/debootstrap" -maxdepth 1 -name '*.partial' -mmin +60 -delete 2>/dev/null || true
if [ ! -f "$tarball" ]; then
  command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >&2; exit 1; }
  [ -e "/usr/share/debootstrap/scripts/$suite" ] || {
    echo "debootstrap-root: this machine's debootstrap does not know '$suite'" >&2; exit 1; }
  echo "== debootstrap --variant=minbase $suite from $mirror"
  log=$(mktemp)
  debootstrap --variant=minbase --arch=amd64 "$suite" "$root" "$mirror" >"$log" 2>&1 || {
    tail -n 30 "$log" >&2; rm -f "$log"; exit 1; }
  rm -f "$log"
  # Another run may be caching the same result: the rename is atomic.
  partial=$(mktemp "$tarball.XXXXXX.partial")
  tar -C "$root" --numeric-owner -cf "$partial" .
  mv -f "$partial" "$tarball"
else
  tar -C "$root" --numeric-owner -xf "$tarball"
fi
write_debian_sources "$root" "$suite"
# No package installed in a fresh root starts a service: invoke-rc.d asks
# policy-rc.d, and 101 is "action forbidden". (Not in the cached tarball:
# whoever packs a root for use elsewhere removes it.)
printf '#!/bin/sh\n# Fresh root: no service starts here.\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# A root made in a mktemp directory would keep its 0700: other users (apt's
# _apt among them) could reach nothing inside.
chmod 755 "$root"
