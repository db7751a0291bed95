#!/usr/bin/env bash
# Proves a brand-new machine: a throw-away Debian 12 minbase root, this
# machine's apt configuration, a clean clone of the current commit (with
# ../shared beside it), only `make` installed, then `make test` inside.
# The root is always unmounted and removed, also on failure or interruption.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/chroot.sh"

repo=$(cd "$here/.." && pwd)
cache=${VELOMIRE_CACHE:-/var/cache/velomire}
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: run as root (debootstrap, mount, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh-debian: debootstrap is not installed (apt-get install debootstrap)" >&2; exit 1; }

commit=$(git -C "$repo" rev-parse HEAD)
common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir)
shared=$(dirname "$(dirname "$common")")/shared
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-debian: note: uncommitted changes are not tested; testing commit $commit"
fi

mkdir -p "$cache"
root=$(mktemp -d /var/tmp/velomire-fresh.XXXXXX)
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  echo "== removing the fresh root $root"
  chroot_release "$root" || rc=1
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

start=$(date +%s)
step() { echo "== [$(( $(date +%s) - start )) s] $*"; }

step "a pristine Debian 12 minbase root in $root"
"$here/debootstrap-root.sh" "$root"

step "this machine's apt configuration, a clean clone of $commit"
chroot_copy_apt_config "$root"
mkdir -p "$root/work"
git clone -q --no-checkout "$repo" "$root/work/velomire"
git -C "$root/work/velomire" checkout -q --detach "$commit"
[ -d "$shared" ] && cp -a "$shared" "$root/work/shared"

# The machine's cache (debootstrap tarball, the emulator's guest image) is
# shared with the root: a fresh root must not rebuild what did not change.
chroot_mount "$root" "$cache"

step "apt-get install make, then make test inside"
# Only what the README assumes: a Debian machine with make. CI carries no
# display and no terminal into the root.
chroot "$root" /usr/bin/env -i \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
  VELOMIRE_FRESH_ROOT=1 VELOMIRE_CACHE="$cache" CI="${CI:-}" \
  /bin/bash -c '
    set -e
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends make >/dev/null
    cd /work/velomire
    make test' </dev/null &
# Waiting on a background job lets an interruption reach the trap at once.
wait $!
step "make test passed in a fresh Debian 12 root"
