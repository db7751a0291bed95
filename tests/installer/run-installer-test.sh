#!/usr/bin/env bash
# The installer's cases on this machine, under the 32-bit Wine. Where this
# machine cannot execute 32-bit code the emulated PC runs them instead
# (tests/emulator), and this test reports itself skipped (exit 77).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
setup=$repo/build/dist/Velomire-1.0.0.1-setup.exe
scr=$repo/build/win32/Velomire.scr
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "SKIP: the 32-bit Wine does not run here; the emulator test runs the installer's cases"
  exit 77
fi
for f in "$setup" "$scr"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (make dist)" >&2; exit 1; }
done
exec bash "$repo/tests/installer/check-installer.sh" /usr/lib/wine/wine "$setup" "$scr"
