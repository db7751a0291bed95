#!/usr/bin/env bash
# Installs what Velomire needs on Debian 12 (bookworm) or 13 (trixie), by set:
#   install-deps.sh run [windows]    build and run the native saver (make run);
#                                    "windows" adds what running Velomire.scr
#                                    under Wine needs (make run WINDOWS=1)
#   install-deps.sh everything       what `make test` needs (the default)
# Quick when everything is there: apt-get only runs for what is missing.
# On any other system it stops at once, saying which release it found.
set -euo pipefail

# ---- The package sets. Add a package to the set that needs it. ----------
# Names must exist in every release below; a name that exists in one release
# only goes in that release's list (<set>_only_<codename>).
# Version-numbered names are never written here: they are derived at run
# time from what the release installs (see compiler_rt_package).

# run: configure, build and start the native program, and leave its pictures
# (run-saver.sh: a private Xvfb, xdpyinfo, import/convert, xdotool).
run_pkgs=(
  cmake ninja-build g++ make pkg-config
  libx11-dev libxrandr-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb x11-utils xdotool imagemagick
)
run_only_bookworm=()
run_only_trixie=()

# windows: added to run by `make run WINDOWS=1`: the MinGW-w64 tool chains
# (the shipped 32-bit file, and the 64-bit build of the same sources that
# Wine runs where 32-bit code cannot execute) and Wine.
windows_pkgs=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386
)
windows_only_bookworm=()
windows_only_trixie=()

# everything: run and windows, plus what the tests need.
everything_pkgs=(
  libgtest-dev libxtst-dev libxext-dev libxfixes-dev xauth valgrind
  # the command-line fuzzer (clang and its libFuzzer, see compiler_rt_package)
  clang
  # the shipped 32-bit program in a full-system emulator
  qemu-system-x86 debootstrap e2fsprogs
  # the Linux saver as a module of the screen-saver daemons, and its package
  xscreensaver xsecurelock x11-xserver-utils dpkg-dev lintian file
  # MATE's screen saver, its settings (gsettings over dconf) and a session bus
  mate-screensaver libglib2.0-bin dconf-gsettings-backend dbus-daemon
)
everything_only_bookworm=()
# Xfce's screen saver and its settings (xfconf): packaged from Debian 13 on
everything_only_trixie=(xfce4-screensaver xfconf)

known_releases=(bookworm trixie)

# ---- Which release, which sets. -----------------------------------------
say() { echo "install-deps: $*" >&2; }

release=""
release_name="an unknown system (no /etc/os-release)"
if [ -r /etc/os-release ]; then
  # shellcheck disable=SC1091
  release=$(. /etc/os-release && echo "${ID:-}:${VERSION_CODENAME:-}")
  release_name=$(. /etc/os-release && echo "${PRETTY_NAME:-${NAME:-unknown}}")
fi
codename=${release#*:}
known=0
for r in "${known_releases[@]}"; do
  [ "$release" = "debian:$r" ] && known=1
done
if [ $known = 0 ]; then
  say "this is ${release_name} (codename '${codename:-none}'); the install step knows only Debian 12 (bookworm) and Debian 13 (trixie): there is no package set for this release"
  exit 1
fi

sets=()
case "${1:-everything}" in
  run) sets=(run); [ "${2:-}" = windows ] && sets+=(windows) ;;
  everything) sets=(run windows everything) ;;
  *) say "usage: install-deps.sh run [windows] | everything"; exit 2 ;;
esac

wanted=()
for s in "${sets[@]}"; do
  declare -n common="${s}_pkgs" only="${s}_only_${codename}"
  wanted+=("${common[@]}" "${only[@]}")
  unset -n common only
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The package that brings libFuzzer for the clang this release installs: its
# compiler-rt development package, numbered like the clang-N that "clang"
# depends on. Read from dpkg once clang is installed, else from apt's lists.
compiler_rt_package() {
  local deps major
  if installed clang; then
    deps=$(dpkg-query -W -f='${Depends}' clang)
  else
    deps=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: //p')
  fi
  major=$(printf '%s\n' "$deps" | tr ',|' '\n\n' | sed -n 's/^ *clang-\([0-9][0-9]*\)\b.*/\1/p' | head -n1)
  [ -n "$major" ] || return 1
  echo "libclang-rt-$major-dev"
}

wants_clang=0
for p in "${wanted[@]}"; do [ "$p" = clang ] && wants_clang=1; done

missing=()
for p in "${wanted[@]}"; do
  installed "$p" || missing+=("$p")
done
rt_resolved=1
if [ $wants_clang = 1 ]; then
  if installed clang; then
    rt=$(compiler_rt_package) || { say "$release_name: cannot tell which clang the installed clang package is"; exit 1; }
    installed "$rt" || missing+=("$rt")
  else
    rt_resolved=0
  fi
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  say "missing packages (${missing[*]}); run as root to install them"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Other installs may hold dpkg's lock for a while on a shared machine.
apt_get() { apt-get -o DPkg::Lock::Timeout=900 "$@"; }
for p in "${missing[@]}"; do
  case $p in
    *:i386) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
done
apt_get update -qq
if [ $rt_resolved = 0 ]; then
  rt=$(compiler_rt_package) || { say "$release_name: apt knows no clang-N package behind \"clang\", so no libFuzzer to install"; exit 1; }
  missing+=("$rt")
fi

# Every name checked first, so that a gap is named with its release instead
# of ending apt-get half-way.
unknown=()
for p in "${missing[@]}"; do
  apt-cache show --no-all-versions "$p" >/dev/null 2>&1 || unknown+=("$p")
done
if [ ${#unknown[@]} -gt 0 ]; then
  say "$release_name has no package ${unknown[*]} in its apt sources"
  exit 1
fi

echo "install-deps: installing for ${sets[*]} on $release_name: ${missing[*]}"
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
