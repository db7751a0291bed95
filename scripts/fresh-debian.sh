#!/usr/bin/env bash
# Proves a brand-new machine: a throw-away Debian minbase root of
# $VELOMIRE_SUITE (trixie, the default, or bookworm), its apt sources written
# for that release, a clean clone of the current commit in root's home
# (/root/velomire, with ../shared beside it, under a /root of mode 0700: as a
# newcomer clones it), only `make` installed, then `make test` inside.
#   fresh-debian.sh [test|run] [reproducible] [package-roots]
#       run: `make run` instead, which must leave the picture files having
#       installed the run set only; after `make test` the same root can run
#       `make reproducible` and the package's own-root checks
#       (scripts/check-package-roots.sh: piuparts and autopkgtest)
# With VELOMIRE_EMULATOR_HANDOFF=DIR (a folder under the cache, which the
# root shares) the root first builds, gathers the emulated PC's payload into
# DIR for the caller to boot, then runs `make test`.
# With VELOMIRE_RELEASE_ONLY=1 the root's apt knows the release's own archive
# only (no -updates, no -security): the headers of a machine never upgraded.
# Everything happens in a private mount and PID namespace (lib/private-root.sh):
# no mount outlives the run, and the root is removed from outside it, also on
# failure or interruption (during debootstrap too).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/chroot.sh"
. "$here/lib/private-root.sh"

repo=$(cd "$here/.." && pwd)
cache=${VELOMIRE_CACHE:-/var/cache/velomire}
suite=${VELOMIRE_SUITE:-trixie}
start=$(date +%s)
step() { echo "== [$(( $(date +%s) - start )) s] $*"; }

# Inside the namespace: WORK/root is built, used, and left for the caller.
if [ "${1:-}" = --inside ]; then
  work=$2 commit=$3 shared=$4 goal=$5 after=${6:-}
  root=$work/root
  step "a pristine Debian $suite minbase root in $root"
  "$here/debootstrap-root.sh" "$root" "$suite"
  step "a clean clone of $commit"
  chroot_copy_apt_config "$root" "$suite"
  # NOTE: root's home as Debian makes it, mode 0700 (set here so that it
  # stays so): the tests run programs as another user, who cannot enter it.
  chmod 700 "$root/root"
  git clone -q --no-checkout "$repo" "$root/root/velomire"
  git -C "$root/root/velomire" checkout -q --detach "$commit"
  [ -d "$shared" ] && cp -a "$shared" "$root/root/shared"
  # The machine's cache (debootstrap tarballs, the emulator's guest image) is
  # shared with the root: a fresh root must not rebuild what did not change.
  chroot_mount "$root" "$cache"
  # Downloaded packages are kept per release in the cache and shared with
  # every root of that release: the root still installs everything itself,
  # through its own apt, but fetches only what changed since the last run.
  apt_archives=$cache/apt/$suite
  mkdir -p "$apt_archives/partial"
  mount --bind "$apt_archives" "$root/var/cache/apt/archives"
  mount --make-private "$root/var/cache/apt/archives"
  # A root thrown away after the run needs no fsync after every file dpkg
  # writes (the setting Debian's own build and container roots use).
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/velomire-throw-away-root"
  step "apt-get install make, then make $goal inside"
  # Only what the README assumes: a Debian machine with make. CI carries no
  # display and no terminal into the root.
  chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    VELOMIRE_FRESH_ROOT=1 VELOMIRE_CACHE="$cache" CI="${CI:-}" \
    VELOMIRE_EMULATOR="${VELOMIRE_EMULATOR:-}" VELOMIRE_GUEST_SUITE="${VELOMIRE_GUEST_SUITE:-}" \
    VELOMIRE_EMULATOR_HANDOFF="${VELOMIRE_EMULATOR_HANDOFF:-}" \
    GOAL="$goal" AFTER="$after" \
    /bin/bash -c '
      set -e
      # What no release offers any more leaves the shared download cache.
      trap "apt-get autoclean -qq >/dev/null 2>&1 || true" EXIT
      apt-get update -qq
      apt-get install -y -qq --no-install-recommends make >/dev/null
      cd /root/velomire
      if [ "$GOAL" != run ]; then
        t=$(date +%s); make deps; echo "== make deps (the install step): $(( $(date +%s) - t )) s"
        if [ -n "$VELOMIRE_EMULATOR_HANDOFF" ]; then
          # The emulated PC boots on the host (.ci/run) with what this root
          # built, while this root goes on with its own tests.
          t=$(date +%s); make build dist
          bash tests/emulator/run-in-emulator.sh --handoff "$VELOMIRE_EMULATOR_HANDOFF" build/linux/process_test
          echo "== make build dist, handed to the emulated PC: $(( $(date +%s) - t )) s"
        fi
        t=$(date +%s); make "$GOAL"; echo "== make $GOAL: $(( $(date +%s) - t )) s"
        for step in $AFTER; do
          t=$(date +%s)
          case $step in
            reproducible) make reproducible ;;
            package-roots) bash scripts/check-package-roots.sh ;;
          esac
          echo "== $step: $(( $(date +%s) - t )) s"
        done
        exit 0
      fi
      # Timed by phase: the run set, the program, the run.
      t=$(date +%s); make deps-run; echo "== make run: install $(( $(date +%s) - t )) s"
      echo "== the C library headers: libc6-dev $(dpkg-query -W -f="\${Version}" libc6-dev)"
      t=$(date +%s); make build-program; echo "== make run: build $(( $(date +%s) - t )) s"
      t=$(date +%s); make run; echo "== make run: run $(( $(date +%s) - t )) s"
      ls -l velomire.png velomire.gif
      # Nothing of what only the tests or the Windows build need.
      for p in libgtest-dev clang valgrind wine64 g++-mingw-w64-i686 qemu-system-x86; do
        if dpkg-query -W -f="\${Status}" "$p" 2>/dev/null | grep -q "install ok installed"; then
          echo "make run installed $p, which is not in the run set" >&2; exit 1
        fi
      done
      echo "$(dpkg-query -W | wc -l) packages installed"' </dev/null
  step "make $goal passed in a fresh Debian $suite root"
  exit 0
fi

goal=${1:-test}
usage="usage: fresh-debian.sh [test|run] [reproducible] [package-roots]"
case $goal in test | run) ;; *) echo "$usage" >&2; exit 2 ;; esac
shift $(( $# > 0 ? 1 : 0 ))
after=""
for step in "$@"; do
  case $goal:$step in
    test:reproducible | test:package-roots) after="$after $step" ;;
    *) echo "$usage (the extra steps follow test)" >&2; exit 2 ;;
  esac
done

[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: run as root (debootstrap, mount, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh-debian: debootstrap is not installed (apt-get install debootstrap)" >&2; exit 1; }

commit=$(git -C "$repo" rev-parse HEAD)
common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir)
shared=$(dirname "$(dirname "$common")")/shared
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-debian: note: uncommitted changes are not tested; testing commit $commit"
fi

mkdir -p "$cache"
work=$(mktemp -d /var/tmp/velomire-fresh.XXXXXX)
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  echo "== removing the fresh root $work"
  private_root_finish || rc=1
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

private_root_start "$work" bash "$0" --inside "$work" "$commit" "$shared" "$goal" "$after"
# Waiting on a background job lets an interruption reach the trap at once.
private_root_wait
