# Sourced: runs the building and use of a throw-away root in a private mount
# and PID namespace, and removes the root afterwards from outside it.
# Relies on util-linux's unshare (--kill-child) and findmnt.
#
# Every mount made for the root (proc, dev, binds of host folders) lives only
# in that namespace: the host never sees it, and it cannot outlive the run,
# because when the namespace's first process ends the kernel ends every other
# process in it, and the mounts go with the last of them. The root is then
# removed in the host's namespace, where it holds no mount: the removal cannot
# reach through a bind into a host folder.

# private_root_start WORK CMD [ARGS...]: starts CMD in a new namespace, in the
# background; PRIVATE_ROOT_PID is its process. Interruptions go through
# private_root_finish, so call it from an EXIT trap.
private_root_start() {
  PRIVATE_ROOT_WORK=$1
  shift
  unshare --mount --propagation private --pid --fork --kill-child=KILL --mount-proc -- "$@" &
  PRIVATE_ROOT_PID=$!
}

# private_root_wait: waits for the namespace's first process; its status.
private_root_wait() {
  local rc=0
  wait "$PRIVATE_ROOT_PID" || rc=$?
  PRIVATE_ROOT_PID=""
  return $rc
}

# private_root_finish: ends the namespace if it still runs, waits until no
# process has its root in WORK, then removes WORK, unless the host's own
# namespace shows a mount inside it (then it is left, and said so).
private_root_finish() {
  local work=${PRIVATE_ROOT_WORK:-} pid p r round
  if [ -n "${PRIVATE_ROOT_PID:-}" ]; then
    # unshare ignores SIGINT and SIGTERM while it waits for its child; its
    # own end is passed on to the namespace's first process (--kill-child),
    # and that one's to every other process in the namespace.
    kill -KILL "$PRIVATE_ROOT_PID" 2>/dev/null || true
    wait "$PRIVATE_ROOT_PID" 2>/dev/null || true
    PRIVATE_ROOT_PID=""
  fi
  [ -n "$work" ] && [ -d "$work" ] && [ "$work" != / ] || return 0
  # The kernel's killing of the namespace's processes is not instantaneous.
  for round in $(seq 50); do
    pid=""
    for p in /proc/[0-9]*; do
      r=$(readlink "$p/root" 2>/dev/null) || continue
      case $r in "$work" | "$work"/*) pid=${p#/proc/}; break ;; esac
    done
    [ -z "$pid" ] && break
    sleep 0.2
  done
  [ -z "$pid" ] || echo "private-root: process $pid still runs in $work" >&2
  if findmnt -rn -o TARGET | sed 's/\\x20/ /g' | awk -v w="$work" 'index($0, w "/") == 1 || $0 == w' | grep -q .; then
    echo "private-root: the host has something mounted in $work; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$work"
}
