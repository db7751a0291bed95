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

rm -rf "$dist"
mkdir -p "$dist"
setup=Velomire-$version-setup.exe
zip=Velomire-$version-win32.zip

makensis -V2 -NOCD -DVERSION="$version" -DSCR="$scr" -DOUTFILE="$dist/$setup" \
  "$repo/packaging/windows/Velomire.nsi"

# The zip's files carry the source's commit time, so that the same sources
# give the same archive.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$scr" "$stage/Velomire.scr"
sed 's/$/\r/' "$repo/packaging/windows/README.txt" >"$stage/README.txt"
stamp=$(TZ=UTC git -C "$repo" log -1 --format=%cd --date=format-local:"%Y-%m-%d %H:%M:%S UTC" 2>/dev/null || date -u +"%Y-%m-%d %H:%M:%S UTC")
(cd "$stage" && cmake -E tar cf "$dist/$zip" --format=zip --mtime="$stamp" Velomire.scr README.txt)

(cd "$dist" && sha256sum "$setup" "$zip" >SHA256SUMS)
ls -l "$dist"
