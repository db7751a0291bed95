#!/usr/bin/env bash
# The installer's cases on this machine.
#   run-installer-test.sh win32   the release's 32-bit installer under the
#       32-bit Wine; where this machine cannot execute 32-bit code the
#       emulated PC runs them instead (tests/emulator), and this test reports
#       itself skipped (exit 77)
#   run-installer-test.sh win64   the 64-bit test builds of the installer
#       (build/installer-tests) with the 64-bit build of the saver under
#       wine64, which runs on every machine: the installer's logic checked
#       wherever the tests run
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tests=$repo/build/installer-tests
case ${1:-} in
  win32)
    loader=/usr/lib/wine/wine
    setup=$repo/build/dist/Velomire-1.0.0.1-setup.exe
    elevating=$tests/setup-elevating.exe
    scr=$repo/build/win32/Velomire.scr
    if ! "$loader" --version >/dev/null 2>&1; then
      echo "SKIP: the 32-bit Wine does not run here; the emulator test runs the installer's cases"
      exit 77
    fi ;;
  win64)
    loader=/usr/lib/wine/wine64
    setup=$tests/setup64.exe
    elevating=$tests/setup64-elevating.exe
    scr=$repo/build/win64/Velomire.scr ;;
  *) echo "usage: run-installer-test.sh win32|win64" >&2; exit 2 ;;
esac
for f in "$setup" "$elevating" "$scr"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (make dist)" >&2; exit 1; }
done
exec bash "$repo/tests/installer/check-installer.sh" "$loader" "$setup" "$scr" "$elevating"
