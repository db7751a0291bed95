# Sourced: runs the building and use of a throw-away root in a private mount
# and PID namespace, and removes the root afterwards from outside it.
# Relies on util-linux's unshare (--kill-child), setpriv (--pdeathsig),
# mountpoint and findmnt.
#
# Every mount made for the root (proc, dev, binds of host folders) lives only
# in that namespace: the host never sees it, and it cannot outlive the run,
# because when the namespace's first process ends the kernel ends every other
# process in it, and the mounts go with the last of them. The root is then
# removed in the host's namespace, where it holds no mount: the removal cannot
# reach through a bind into a host folder.
#
# The namespace lives no longer than the script that started it, even when
# that script is killed with SIGKILL and runs no trap: unshare gets SIGKILL
# when its parent ends (setpriv --pdeathsig), and the namespace's first
# process when unshare ends (--kill-child). What such a run leaves, its WORK
# folder, the next run's private_root_start removes (private_root_clear_stale).

# The owner file in WORK: the starter's pid and its start time (field 22 of
# /proc/PID/stat), so that a pid used again by another process is no owner.
PRIVATE_ROOT_OWNER=.velomire-owner
PRIVATE_ROOT_PARENT=${PRIVATE_ROOT_PARENT:-/var/tmp}

_private_root_start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The command name (field 2) may hold spaces; fields count from its ")".
  stat=${stat##*) }
  set -- $stat
  echo "${20}"
}

# _private_root_owner_alive WORK: the process named in WORK's owner file
# still runs (or the file cannot be read: then WORK is not ours to judge).
_private_root_owner_alive() {
  local pid started now
  read -r pid started <"$1/$PRIVATE_ROOT_OWNER" 2>/dev/null || return 0
  case $pid in '' | *[!0-9]*) return 0 ;; esac
  kill -0 "$pid" 2>/dev/null || return 1
  now=$(_private_root_start_time "$pid") || return 1
  [ "$now" = "$started" ]
}

# _private_root_busy WORK: something is mounted in WORK in this namespace, or
# a process has its root inside it.
_private_root_busy() {
  local work=$1 p r
  findmnt -rn -o TARGET | sed 's/\\x20/ /g' | awk -v w="$work" 'index($0, w "/") == 1 || $0 == w' | grep -q . &&
    return 0
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    case $r in "$work" | "$work"/*) return 0 ;; esac
  done
  return 1
}

# private_root_clear_stale: removes the velomire-* folders in
# $PRIVATE_ROOT_PARENT that a killed run left: those whose owner file names
# a process that is gone, with nothing mounted and no process inside. A
# folder with no owner file (a run that is only starting) is left alone.
private_root_clear_stale() {
  local work
  for work in "$PRIVATE_ROOT_PARENT"/velomire-*; do
    [ -d "$work" ] && [ ! -L "$work" ] && [ -f "$work/$PRIVATE_ROOT_OWNER" ] || continue
    [ "$work" != "${PRIVATE_ROOT_WORK:-}" ] || continue
    _private_root_owner_alive "$work" && continue
    if _private_root_busy "$work"; then
      echo "private-root: $work was left by an ended run but is still in use; left in place" >&2
      continue
    fi
    echo "private-root: removing $work, left by an ended run" >&2
    rm -rf --one-file-system "$work"
  done
}

# private_root_propagation: the propagation a new mount namespace is given:
# private, except in a chroot (a fresh root, which builds the emulator's
# guest image when VELOMIRE_EMULATOR=run), where / is no mount point and
# unshare cannot change its propagation. The fresh roots live in a private
# mount namespace of their own, so a mount made there reaches no other
# namespace anyway.
private_root_propagation() {
  if mountpoint -q /; then echo private; else echo unchanged; fi
}

# private_root_start WORK CMD [ARGS...]: starts CMD in a new namespace, in the
# background; PRIVATE_ROOT_PID is its process. Interruptions go through
# private_root_finish, so call it from an EXIT trap.
private_root_start() {
  PRIVATE_ROOT_WORK=$1
  shift
  # NOTE: read before any $( ): inside one, $BASHPID is that subshell's.
  local starter=$BASHPID
  echo "$starter $(_private_root_start_time "$starter")" >"$PRIVATE_ROOT_WORK/$PRIVATE_ROOT_OWNER"
  private_root_clear_stale
  # NOTE: the background job is a fork of this very shell, which then execs
  # setpriv: its parent is the script itself, whose death it must follow.
  setpriv --pdeathsig KILL -- \
    unshare --mount --propagation "$(private_root_propagation)" --pid --fork --kill-child=KILL --mount-proc -- "$@" &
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
