#!/usr/bin/env bash
# Runs every test: the native build's whole tree, every label of
# cmake/tests/ (unit, window-level, process-level native and under Wine,
# resources, fuzzing, memcheck, the daemons, the Debian package's checks,
# the idle watcher, GNOME, Wayland, the installer and the emulated PC), then
# the unit and window-level tests again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== running the tests"
ctest --preset linux --output-on-failure "$@"
echo "== building and running the unit and window-level tests under ASan and UBSan"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset linux-asan --output-on-failure -L "unit|window" "$@"
