#!/usr/bin/env bash
# Builds the release twice from clean clones of the current commit and
# compares what is shipped byte for byte: Velomire.scr, the installer, the
# zip and the Debian package. The second build runs in another folder (at
# another depth), with another umask, locale, time zone and, for the Windows
# files, under faketime, date. On a difference, diffoscope shows where, and the run fails.
#   reproducible.sh            (make reproducible; uncommitted changes are not built)
# VELOMIRE_REPRODUCIBLE_KEEP=1 keeps the two clones.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
for tool in git cmake makensis dpkg-buildpackage i686-w64-mingw32-g++; do
  command -v "$tool" >/dev/null || { echo "reproducible: $tool is missing (make deps)" >&2; exit 1; }
done
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "reproducible: note: uncommitted changes are not built; building commit $commit"
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/reproducible.XXXXXX")
chmod 755 "$work"
[ "${VELOMIRE_REPRODUCIBLE_KEEP:-}" = 1 ] || trap 'rm -rf "$work"' EXIT
start=$(date +%s)
step() { echo "== reproducible [$(( $(date +%s) - start )) s] $*"; }

# The files compared, below a clone.
shipped() {
  local dir=$1
  echo "$dir/build/win32/Velomire.scr"
  ls "$dir"/build/dist/Velomire-*-setup.exe "$dir"/build/dist/Velomire-*-win32.zip \
     "$dir"/build/deb/velomire_*_"$(dpkg --print-architecture)".deb
}

# build_release DIR [WRAPPER...]: the release from a clone in DIR, in this
# shell's umask, locale and time zone; the Windows files' build runs under
# WRAPPER (faketime).
build_release() {
  local dir=$1 log=$1.log
  shift
  git clone -q --no-local "$repo" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  (
    cd "$dir"
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
    "$@" bash -c 'cmake --preset win32 >/dev/null &&
                  cmake --build --preset win32 --target Velomire -j2 &&
                  bash scripts/make-dist.sh'
    bash scripts/make-package.sh
  ) >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "reproducible: the build in $dir failed (log: $log)" >&2; return 1; }
}

other_locale=C
for l in fr_FR.UTF-8 fr_FR.utf8 de_DE.utf8; do
  if locale -a 2>/dev/null | grep -qix "$l"; then other_locale=$l; break; fi
done
# A POSIX rule needs no time zone data: New Zealand's, 12 or 13 hours from UTC.
other_tz='NZST-12NZDT,M9.5.0,M4.1.0/3'

step "first build: $work/first/velomire, umask 0022, LC_ALL=C.UTF-8, TZ=UTC"
mkdir -p "$work/first"
(umask 0022; export LC_ALL=C.UTF-8 TZ=UTC; build_release "$work/first/velomire" env)

second=$work/second/a/longer/path/velomire-again
faked=()
date_note="the same date"
if command -v faketime >/dev/null; then
  # NOTE: the Windows files only. Under faketime, files stamped with "now"
  # (touch, CMake's own) are 400 days on, and the Debian package's CMake
  # build then finds its build file forever out of date; the package's time
  # stamps are dpkg's, from debian/changelog, whatever the date.
  faked=(env FAKETIME_SKIP_CMDS=cmake,ninja faketime -f "+400d")
  date_note="the Windows files at a date 400 days on (faketime)"
fi
step "second build: $second, umask 0002, LC_ALL=$other_locale, TZ=$other_tz, $date_note"
mkdir -p "$(dirname "$second")"
(umask 0002; export LC_ALL=$other_locale TZ=$other_tz; build_release "$second" "${faked[@]}")

step "comparing"
mapfile -t a < <(shipped "$work/first/velomire")
mapfile -t b < <(shipped "$second")
[ ${#a[@]} -eq 4 ] && [ ${#b[@]} -eq 4 ] || {
  echo "reproducible: expected 4 files from each build; got: ${a[*]} | ${b[*]}" >&2; exit 1; }
differ=0
for i in 0 1 2 3; do
  name=$(basename "${a[$i]}")
  if cmp -s "${a[$i]}" "${b[$i]}"; then
    echo "identical  $(sha256sum "${a[$i]}" | cut -c1-64)  $name"
  else
    differ=1
    echo "DIFFERENT  $name"
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "${a[$i]}" "${b[$i]}" 2>&1 | head -n 200 || true
    else
      cmp -l "${a[$i]}" "${b[$i]}" | head -n 20 || true
    fi
  fi
done
[ $differ -eq 0 ] || { echo "reproducible: the two builds differ (logs and clones: VELOMIRE_REPRODUCIBLE_KEEP=1)"; exit 1; }
step "the release of $commit rebuilds bit for bit"
