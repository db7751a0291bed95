#!/usr/bin/env bash
# Makes the module of the Debian package that `make package` built available
# to the daemon tests; prints `deb PATH` and then `module PATH`.
#   prepare-module.sh PACKAGE_DIR WORK_DIR
# PACKAGE_DIR is where `make package` leaves the packages (build/deb); when it
# holds none, the package is built there first (scripts/make-package.sh).
# On a throw-away system (VELOMIRE_FRESH_ROOT=1, as root) the package is
# installed for real. Anywhere else the system stays as it is: apt-get only
# simulates the installation, and the package is unpacked into WORK_DIR,
# which every user (the daemon's `nobody` among them) can read.
set -euo pipefail
packages=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
arch=$(dpkg --print-architecture)
shopt -s nullglob
debs=("$packages"/velomire_*_"$arch".deb)
if [ ${#debs[@]} -eq 0 ]; then
  bash "$here/../../scripts/make-package.sh" "$packages" >/dev/null
  debs=("$packages"/velomire_*_"$arch".deb)
fi
[ ${#debs[@]} -eq 1 ] || { echo "expected one velomire .deb in $packages, found: ${debs[*]:-none}" >&2; exit 1; }
deb=${debs[0]}
echo "deb $deb"

if [ "${VELOMIRE_FRESH_ROOT:-}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
  echo module /usr/libexec/xscreensaver/velomire
  exit 0
fi
apt-get install -s "$deb" >"$work/apt-simulation.txt" 2>&1 || true
grep -q '^Inst velomire ' "$work/apt-simulation.txt" || {
  echo "apt-get would not install $deb:" >&2
  cat "$work/apt-simulation.txt" >&2
  exit 1
}
dpkg-deb -x "$deb" "$work/root"
chmod -R a+rX "$work"
echo "module $work/root/usr/libexec/xscreensaver/velomire"
