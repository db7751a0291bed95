# Sourced: a throw-away root's mounts and its removal. Every mount is made
# private, so nothing mounted or unmounted in the root reaches the host's
# /dev, and a root is only ever removed once nothing is mounted below it.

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

# Ends what still runs with ROOT, or a root inside it, as its root (daemons
# the tests left behind, a nested chroot's programs). Scans until none is
# left: a dying program can still start others (apt starting dpkg).
chroot_stop_processes() {
  local root=$1 p r round signal=TERM pids
  for round in 1 2 3 4 5 6 7 8 9 10; do
    pids=()
    for p in /proc/[0-9]*; do
      r=$(readlink "$p/root" 2>/dev/null) || continue
      case $r in "$root" | "$root"/*) pids+=("${p#/proc/}") ;; esac
    done
    [ ${#pids[@]} -eq 0 ] && return 0
    kill -"$signal" "${pids[@]}" 2>/dev/null || true
    sleep 2
    signal=KILL
  done
  echo "chroot: programs still running in $root" >&2
}

# chroot_unmount ROOT: ends what runs there and unmounts everything below ROOT;
# fails if anything stays mounted.
chroot_unmount() {
  local root=$1 target
  chroot_stop_processes "$root"
  while read -r target; do
    [ -n "$target" ] || continue
    umount "$target" 2>/dev/null || umount -l "$target" || true
  done < <(chroot_mounts_below "$root")
  if [ -n "$(chroot_mounts_below "$root")" ]; then
    echo "chroot: still mounted below $root, left in place:" >&2
    chroot_mounts_below "$root" >&2
    return 1
  fi
}

# chroot_release ROOT: unmounts everything below ROOT and removes it. Deletes
# nothing while a mount remains below it.
chroot_release() {
  local root=$1
  [ -n "$root" ] && [ "$root" != / ] && [ -d "$root" ] || return 0
  chroot_unmount "$root" || return 1
  rm -rf --one-file-system "$root"
}

# chroot_copy_apt_config ROOT: this machine's apt sources, settings and keys.
chroot_copy_apt_config() {
  local root=$1 d
  rm -f "$root/etc/apt/sources.list"
  for d in sources.list sources.list.d apt.conf.d preferences.d trusted.gpg.d auth.conf.d; do
    [ -e "/etc/apt/$d" ] && cp -a "/etc/apt/$d" "$root/etc/apt/"
  done
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}
