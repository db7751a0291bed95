#!/usr/bin/env bash
# Where a program's start goes, from exec to its first frame: each program
# is started RUNS times on a private Xvfb and ended as soon as its first swap
# has returned (the swap counter, VELOMIRE_SWAP_EXIT_AFTER_FIRST), once for
# the wall-clock time of each start and once more under perf (software
# clock, call graphs), whose samples are summed by library and by function.
#   bench/start-profile.sh [RUNS] [PROGRAM...]   PROGRAM: native, scene, clear
# Prints, per program: the median and range of exec to first frame, the CPU
# time the profile saw per start, and its largest shares.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-10}
shift $(( $# > 0 ? 1 : 0 ))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(native scene clear)
command -v perf >/dev/null || { echo "start-profile: perf is not installed (linux-perf)" >&2; exit 1; }
tools=build/linux/bench
counter=$tools/libswap_counter.so
[ -f "$counter" ] || { echo "start-profile: $counter is missing (make build)" >&2; exit 1; }

. scripts/lib/private-xvfb.sh
tmp=$(mktemp -d)
trap 'stop_private_xvfb; rm -rf "$tmp"' EXIT
start_private_xvfb 1024x768
unset WAYLAND_DISPLAY

command_of() {
  case $1 in
    native) echo "build/linux/velomire /s" ;;
    scene) echo "$tools/scene_floor res/planet.bmp" ;;
    clear) echo "$tools/clear_floor" ;;
    *) echo "start-profile: unknown program $1" >&2; return 1 ;;
  esac
}

for what in "${programs[@]}"; do
  cmd=$(command_of "$what")
  times=()
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    LD_PRELOAD=$root/$counter VELOMIRE_SWAP_EXIT_AFTER_FIRST=1 timeout 20 $cmd >/dev/null 2>&1 || true
    times+=($(( ($(date +%s%N) - t0) / 1000000 )))
  done
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  echo "== $what: exec to first frame, ms: median ${sorted[$((runs / 2))]} (${sorted[0]} to ${sorted[$((runs - 1))]}), $runs starts"
  data=$tmp/$what.data
  LD_PRELOAD=$root/$counter VELOMIRE_SWAP_EXIT_AFTER_FIRST=1 \
    perf record -q -F 10000 -g -o "$data" -- sh -c "for i in \$(seq $runs); do timeout 20 $cmd >/dev/null 2>&1; done" 2>/dev/null || true
  samples=$(perf report -i "$data" -n --no-children --sort comm --stdio 2>/dev/null |
            awk '/^ +[0-9.]+%/ {s += $2} END {print s + 0}')
  echo "   CPU the profile saw: about $(( samples / 10 / runs )) ms a start (samples at 10 kHz)"
  echo "   by library:"
  perf report -i "$data" --no-children --sort dso --stdio 2>/dev/null | grep -E '^ +[0-9.]+%' | head -12 | sed "s/^/   /" || true
  echo "   by function:"
  perf report -i "$data" --no-children --sort dso,sym --stdio 2>/dev/null | grep -E '^ +[0-9.]+%' | head -15 | sed "s/^/   /" || true
done
