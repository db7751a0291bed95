#!/usr/bin/env bash
# Makes the Windows release in build/dist/ from build/win32/Velomire.scr:
# the one-step installer (NSIS), a zip of the program and its README.txt,
# and SHA256SUMS for both. The program is shipped as built, never packed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
version=1.0.0.1
scr=$repo/build/win32/Velomire.scr
dist=$repo/build/dist
[ -f "$scr" ] || { echo "make-dist: $scr is missing (build the win32 preset)" >&2; exit 1; }
command -v makensis >/dev/null || { echo "make-dist: makensis is missing (Debian package nsis)" >&2; exit 1; }
command -v zip >/dev/null || { echo "make-dist: zip is missing (Debian package zip)" >&2; exit 1; }

rm -rf "$dist"
mkdir -p "$dist"
setup=Velomire-$version-setup.exe
zip=Velomire-$version-win32.zip

makensis -V2 -NOCD -DVERSION="$version" -DSCR="$scr" -DOUTFILE="$dist/$setup" \
  "$repo/packaging/windows/Velomire.nsi"

# The zip's files carry the source's time (SOURCE_DATE_EPOCH, which the
# Makefile sets to the last commit's, else that commit's) and fixed modes,
# and nothing else of the builder's files (zip -X: no Unix time field with
# their access and change times, no owner), so that the same sources give
# the same archive whatever the umask, folder or date.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$scr" "$stage/Velomire.scr"
sed 's/$/\r/' "$repo/packaging/windows/README.txt" >"$stage/README.txt"
chmod 644 "$stage/Velomire.scr" "$stage/README.txt"
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
touch -d "@$epoch" "$stage/Velomire.scr" "$stage/README.txt"
# NOTE: a zip entry's DOS time is local time: written in UTC, so that the
# builder's time zone does not change the archive.
rm -f "$dist/$zip"
(cd "$stage" && TZ=UTC zip -q -X -9 "$dist/$zip" Velomire.scr README.txt)

(cd "$dist" && sha256sum "$setup" "$zip" >SHA256SUMS)
ls -l "$dist"

# Test builds of the installer, outside the release (tests/installer): one
# that always hands the administrator's part to an elevated second start, as
# it does for a standard user, and 64-bit builds of both with the 64-bit
# build of the saver, for Wine where 32-bit code cannot run.
tests=$repo/build/installer-tests
rm -rf "$tests"
mkdir -p "$tests"
nsi=$repo/packaging/windows/Velomire.nsi
makensis -V2 -NOCD -DVERSION="$version" -DSCR="$scr" -DALWAYS_ELEVATE_SECOND_START \
  -DOUTFILE="$tests/setup-elevating.exe" "$nsi"
scr64=$repo/build/win64/Velomire.scr
if [ -f "$scr64" ]; then
  makensis -V2 -NOCD "-XTarget amd64-unicode" -DVERSION="$version" -DSCR="$scr64" \
    -DOUTFILE="$tests/setup64.exe" "$nsi"
  makensis -V2 -NOCD "-XTarget amd64-unicode" -DVERSION="$version" -DSCR="$scr64" -DALWAYS_ELEVATE_SECOND_START \
    -DOUTFILE="$tests/setup64-elevating.exe" "$nsi"
fi
