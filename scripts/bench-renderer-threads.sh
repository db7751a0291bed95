#!/usr/bin/env bash
# Measures the scene floor (bench/scene_floor.c) under Mesa's software
# renderer with each llvmpipe thread count, at each screen size and on each
# number of cores (taskset), so that the Linux entry's choice of
# LP_NUM_THREADS can be read off: the count with the least CPU per frame
# whose frame rate still keeps the 10 ms tick. Nothing passes or fails.
#   bench-renderer-threads.sh [ROUNDS]      (default 2)
# Prints one line per run (round, size, cores, threads, fps, CPU ms per
# frame, other processes' CPU in % of a core during the window), then, per
# size and cores, the median of the rounds for each thread count.
# Environment: SIZES, CORES, THREADS (space-separated lists) narrow the sweep;
# "mesa" in THREADS is Mesa's own default (LP_NUM_THREADS unset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=${1:-2}
read -r -a sizes <<<"${SIZES:-152x112 640x480 1024x768 1920x1080 3840x2160}"
read -r -a cores_list <<<"${CORES:-2 4 8 15}"
read -r -a threads_list <<<"${THREADS:-mesa 1 2 3 4 6 8}"
cmake --build --preset linux --target scene_floor swap_counter >/dev/null
floor=$root/build/linux/bench/scene_floor
shim=$root/build/linux/bench/libswap_counter.so
tick=$(getconf CLK_TCK)
# shellcheck source=lib/private-xvfb.sh
source "$root/scripts/lib/private-xvfb.sh"
tmp=$(mktemp -d)
trap 'stop_private_xvfb; rm -rf "$tmp"' EXIT

swaps() { od -An -t u8 -N8 "$1" | tr -d ' '; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
busy_ticks() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 }' /proc/stat; }

# One run: prints "fps cpu_ms_per_frame others_percent". $1: cores, $2: threads.
run() {
  local log=$tmp/swaps pid s0 s1 c0 c1 b0 b1 t0 t1 env=()
  [ "$2" = mesa ] || env=(LP_NUM_THREADS="$2")
  head -c 4096 /dev/zero >"$log"
  env "${env[@]}" LD_PRELOAD="$shim" VELOMIRE_SWAP_LOG="$log" \
    taskset -c "0-$(($1 - 1))" "$floor" res/planet.bmp >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 200); do [ "$(swaps "$log")" -gt 0 ] && break; sleep 0.05; done
  sleep 1.5
  s0=$(swaps "$log"); c0=$(cpu_ticks $pid); b0=$(busy_ticks); t0=$(date +%s%N)
  sleep 4
  s1=$(swaps "$log"); c1=$(cpu_ticks $pid); b1=$(busy_ticks); t1=$(date +%s%N)
  kill -TERM $pid; wait $pid 2>/dev/null || true
  awk -v f=$((s1 - s0)) -v c=$((c1 - c0)) -v b=$((b1 - b0)) -v ns=$((t1 - t0)) -v hz="$tick" \
    'BEGIN { s = ns / 1e9; o = (b - c) / hz / s * 100; if (o < 0) o = 0
             printf "%.1f %.2f %.0f\n", f / s, (f > 0 ? c * 1000 / hz / f : 0), o }'
}

echo "# $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start, $(date -u +%FT%TZ)"
echo "# round size cores threads fps cpu_ms_per_frame others_%"
for round in $(seq "$rounds"); do
  for size in "${sizes[@]}"; do
    start_private_xvfb "$size"
    for cores in "${cores_list[@]}"; do
      for threads in "${threads_list[@]}"; do
        [ "$threads" = mesa ] || [ "$threads" -le "$cores" ] || continue
        echo "$round $size $cores $threads $(run "$cores" "$threads")"
      done
    done
    stop_private_xvfb
  done
done | tee "$tmp/runs"
echo "# load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo
echo "| size | cores | threads | fps (median of rounds) | CPU ms per frame (median; range) |"
echo "|---|---|---|---|---|"
# The median of the rounds by CPU, and its frame rate (mawk has no sort).
awk '{ print $2, $3, $4 }' "$tmp/runs" | sort -u -t' ' -k1,1n -k2,2n -k3,3 | while read -r size cores threads; do
  mapfile -t runs < <(awk -v s="$size" -v c="$cores" -v t="$threads" '$2 == s && $3 == c && $4 == t { print $6, $5 }' \
    "$tmp/runs" | sort -n)
  read -r cpu fps <<<"${runs[$(((${#runs[@]} - 1) / 2))]}"
  echo "| $size | $cores | $threads | $fps | $cpu (${runs[0]%% *}–${runs[-1]%% *}) |"
done
