#!/usr/bin/env bash
# The checks of the Debian package that need a Debian system of their own,
# run on a throw-away one (inside a fresh root: VELOMIRE_FRESH_ROOT=1, as
# root) against the package `make package` built there (build/deb):
#  - piuparts: installing, removing and purging the package in a brand-new
#    root of this release (the debootstrap tarball that
#    scripts/debootstrap-root.sh caches) leave it as it was;
#  - autopkgtest: debian/tests against the package installed here
#    (autopkgtest's own runner, on this system: the `null` testbed).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/scripts/lib/apt-source.sh"
if [ "${VELOMIRE_FRESH_ROOT:-}" != 1 ] || [ "$(id -u)" -ne 0 ]; then
  echo "check-package-roots: installs packages into this system; run it in a fresh root (as .ci/run does)" >&2
  exit 1
fi
for tool in piuparts autopkgtest; do
  command -v "$tool" >/dev/null || { echo "check-package-roots: $tool is missing (make deps)" >&2; exit 1; }
done
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
arch=$(dpkg --print-architecture)
shopt -s nullglob
debs=("$repo"/build/deb/velomire_*_"$arch".deb)
changes=("$repo"/build/deb/velomire_*_"$arch".changes)
[ ${#debs[@]} -eq 1 ] && [ ${#changes[@]} -eq 1 ] || {
  echo "check-package-roots: no package in $repo/build/deb (make package)" >&2; exit 1; }
start=$(date +%s)
step() { echo "== [$(( $(date +%s) - start )) s] $*"; }

work=$(mktemp -d /var/tmp/package-checks.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT

step "piuparts: ${debs[0]##*/} installed, removed and purged in a brand-new Debian $suite"
tarball=$("$repo/scripts/debootstrap-root.sh" --tarball "$suite")
# piuparts unpacks its base with tar -z.
gzip -1 -c "$tarball" >"$work/base.tgz"
mirror=$(debian_mirror archive)
mkdir -p "$work/piuparts"
# NOTE: eatmydata is left out: the base root does not have it.
piuparts --no-eatmydata --tmpdir="$work/piuparts" -b "$work/base.tgz" -d "$suite" -m "$mirror main" \
  --extra-repo="deb $mirror $suite-updates main" --log-file="$work/piuparts.log" --warn-on-others "${debs[0]}" >/dev/null 2>&1 || {
  tail -n 60 "$work/piuparts.log"; echo "FAIL: piuparts"; exit 1; }
tail -n 1 "$work/piuparts.log"

step "autopkgtest: debian/tests against the installed package, on this system"
code=0
autopkgtest --output-dir="$work/autopkgtest" "${changes[0]}" -- null || code=$?
# 0: every test passed; 2: some were skipped, none failed; 8: no tests.
[ $code -eq 0 ] || { echo "FAIL: autopkgtest ended with $code"; exit 1; }
step "piuparts and autopkgtest passed on Debian $suite"
