# Sourced: a throw-away root's mounts and apt configuration. Meant to run
# inside a private mount namespace (private-root.sh), which also removes the
# root; every mount is made private besides, so nothing mounted or unmounted
# in the root reaches the host's /dev.
# Relies on apt-source.sh (sourced here) and findmnt.
. "$(dirname "${BASH_SOURCE[0]}")/apt-source.sh"

# chroot_mount ROOT [HOST_DIR...]: proc, sys, dev, dev/pts, a private dev/shm
# and /tmp; each HOST_DIR is bound at the same path inside (read-write).
chroot_mount() {
  local root=$1 dir
  shift
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --make-private "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount --make-private "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  for dir in "$@"; do
    mkdir -p "$root$dir"
    mount --bind "$dir" "$root$dir"
    mount --make-private "$root$dir"
  done
}

# Mount points at or below ROOT, deepest first.
chroot_mounts_below() {
  local root=$1
  findmnt -rn -o TARGET | sed 's/\\x20/ /g' | awk -v r="$root" 'index($0, r "/") == 1 || $0 == r' | sort -r
}

# chroot_unmount ROOT: unmounts everything below ROOT (inside the private
# namespace the root is built in; see private-root.sh), for a root that is
# packed into an image afterwards. Fails if anything stays mounted.
chroot_unmount() {
  local root=$1 target
  while read -r target; do
    [ -n "$target" ] || continue
    umount "$target" 2>/dev/null || umount -l "$target" || true
  done < <(chroot_mounts_below "$root")
  if [ -n "$(chroot_mounts_below "$root")" ]; then
    echo "chroot: still mounted below $root:" >&2
    chroot_mounts_below "$root" >&2
    return 1
  fi
}

# chroot_copy_apt_config ROOT [SUITE]: ROOT's apt sources, written for SUITE
# (default: the release ROOT says it is) from this machine's Debian mirror;
# never the machine's own sources, pins or keys, which name its release. Only
# the proxy settings and name resolution are taken over.
chroot_copy_apt_config() {
  local root=${1:-} suite=${2:-}
  apt_source_root_ok chroot_copy_apt_config "$root" || return 1
  [ -n "$suite" ] || suite=$(. "$root/etc/os-release" && echo "${VERSION_CODENAME:-}")
  [ -n "$suite" ] || { echo "chroot: cannot tell the release of $root" >&2; return 1; }
  write_debian_sources "$root" "$suite"
  apt-config dump 2>/dev/null | grep -Ei '^Acquire::[a-z]+::Proxy ' \
    >"$root/etc/apt/apt.conf.d/01velomire-proxy" || true
  [ -s "$root/etc/apt/apt.conf.d/01velomire-proxy" ] || rm -f "$root/etc/apt/apt.conf.d/01velomire-proxy"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}
