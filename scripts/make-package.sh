#!/usr/bin/env bash
# Builds the Debian source and binary packages from debian/ with
# dpkg-buildpackage, into build/deb/ (or DIR): the .dsc, the source tarball,
# the .deb, the .buildinfo, the .changes and the build log (.build, which
# blhc reads). The source is the working tree's files that git tracks or
# would track (not ignored), copied to DIR/velomire-VERSION first, so that
# nothing built enters it.
#   make-package.sh [DIR]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$repo/build/deb}
for tool in dpkg-buildpackage dpkg-parsechangelog dh; do
  command -v "$tool" >/dev/null || { echo "make-package: $tool is missing (Debian packages dpkg-dev, debhelper)" >&2; exit 1; }
done
version=$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
src=$out/velomire-$version

rm -rf "$out"
mkdir -p "$src"
# NOTE: a file deleted but not yet staged is still listed: only files that exist are taken.
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
   tar --null -T - -cf -) | tar -C "$src" -xf -

log=$out/velomire_${version}_$arch.build
echo "== dpkg-buildpackage -us -uc in $src (log: $log)"
# The package's time stamps come from debian/changelog, not from a caller's
# SOURCE_DATE_EPOCH (dpkg-buildpackage sets it only when it is unset).
if ! (cd "$src" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="parallel=2 ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "make-package: dpkg-buildpackage failed; the whole log is $log" >&2
  exit 1
fi
rm -rf "$src"
ls -l "$out"
