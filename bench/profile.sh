#!/usr/bin/env bash
# Where a program's time goes while it runs full screen on a private Xvfb:
# a perf profile (software clock: hardware counters are often missing on
# virtual machines) of one program for a few seconds, summarised by thread,
# by library and by function.
#   bench/profile.sh native|wine|scene|clear [seconds] [WIDTHxHEIGHT] [--start]
#     --start  profile from the program's start instead of its steady state
# Leaves the full profile in build/bench-profile.data (perf report -i ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:?native, wine, scene or clear}
seconds=${2:-5}
size=${3:-1024x768}
from_start=0
[ "${4:-}" = "--start" ] && from_start=1
command -v perf >/dev/null || { echo "profile: perf is not installed" >&2; exit 1; }
tools=build/linux/bench
[ -x $tools/scene_floor ] || tools=build/bench/bench

case "$what" in
  native) prog=(build/linux/velomire /s) ;;
  scene) prog=("$tools/scene_floor" res/planet.bmp) ;;
  clear) prog=("$tools/clear_floor") ;;
  wine)
    if /usr/lib/wine/wine --version >/dev/null 2>&1; then arch=win32; else arch=win64; fi
    export WINEPREFIX=$root/build/wineprefix-bench-$arch
    source scripts/wine-env.sh
    prog=("$WINE_LOADER" "$WIN_BUILD_DIR/Velomire.scr" /s) ;;
  *) echo "profile: unknown program $what" >&2; exit 2 ;;
esac

. scripts/lib/private-xvfb.sh
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  [ "$what" = wine ] && "$WINE_SERVER" -k 2>/dev/null || true
  stop_private_xvfb
}
trap cleanup EXIT
start_private_xvfb "$size"

out=build/bench-profile.data
if [ $from_start = 1 ]; then
  perf record -q -F 10000 -g -o "$out" -- timeout "$seconds" "${prog[@]}" >/dev/null 2>&1 || true
else
  "${prog[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep 2
  kill -0 "$pid" 2>/dev/null || { echo "profile: ${prog[*]} ended before it could be profiled" >&2; exit 1; }
  perf record -q -F 2000 -g -p "$pid" -o "$out" -- sleep "$seconds" 2>/dev/null
fi
for key in comm dso sym; do
  echo "== by $key"
  perf report -i "$out" --no-children --sort "$key" --stdio 2>/dev/null |
    grep -E '^ +[0-9.]+%' | head -15
done
