#!/usr/bin/env bash
# Runs every test of the native build's test tree: unit, window-level,
# process-level (native and under Wine) and the Windows file's resources.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== running the tests"
ctest --preset linux --output-on-failure "$@"
