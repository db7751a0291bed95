#!/usr/bin/env bash
# Builds the Debian package and makes its module available to the daemon
# tests; prints `deb PATH` and then `module PATH`.
#   prepare-module.sh BUILD_DIR WORK_DIR
# On a throw-away system (VELOMIRE_FRESH_ROOT=1, as root) the package is
# installed for real. Anywhere else the system stays as it is: apt-get only
# simulates the installation, and the package is unpacked into WORK_DIR,
# which every user (the daemon's `nobody` among them) can read.
set -euo pipefail
build=$1
work=$2
cd "$build"
rm -f velomire_*.deb
cpack -G DEB >/dev/null
debs=(velomire_*.deb)
deb=$build/${debs[0]}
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
