#!/usr/bin/env bash
# Measures the frame-rate setting of the daemons (-delay) on the native
# build drawing as a module (`-root`, on the desktop of a private Xvfb at
# 1024x768): frames per second and CPU per frame, at the program's own pace
# and at the given delays. Prints one markdown table; nothing passes or fails.
#   bench-daemon-delay.sh [DELAY_US ...]     (default: 33333)
# Frames are counted by the bench's swap counter, preloaded; CPU is utime +
# stime of the program (llvmpipe's threads included). Each setting runs in 3
# rounds of 5 s after 2 s of warm-up; the table shows the median round by
# frame rate. Keep the machine otherwise idle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(33333)
cmake --build --preset linux --target velomire swap_counter >/dev/null
program=$root/build/linux/velomire
shim=$root/build/linux/bench/libswap_counter.so
tick=$(getconf CLK_TCK)
tmp=$(mktemp -d)
# shellcheck source=lib/private-xvfb.sh
. "$root/scripts/lib/private-xvfb.sh"
trap 'stop_private_xvfb; rm -rf "$tmp"' EXIT
start_private_xvfb 1024x768

swaps() { od -An -t u8 -N8 "$1" | tr -d ' '; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

# One round: prints "fps cpu_ms_per_frame".
round() {
  local log=$tmp/swaps pid s0 s1 c0 c1 t0 t1
  head -c 4096 /dev/zero >"$log"
  LD_PRELOAD=$shim VELOMIRE_SWAP_LOG=$log "$program" -root "$@" 2>/dev/null &
  pid=$!
  for _ in $(seq 200); do [ "$(swaps "$log")" -gt 0 ] && break; sleep 0.05; done
  sleep 2
  s0=$(swaps "$log"); c0=$(cpu_ticks $pid); t0=$(now_ns)
  sleep 5
  s1=$(swaps "$log"); c1=$(cpu_ticks $pid); t1=$(now_ns)
  kill -TERM $pid; wait $pid || true
  awk -v f=$((s1 - s0)) -v c=$((c1 - c0)) -v ns=$((t1 - t0)) -v hz="$tick" \
    'BEGIN { printf "%.1f %.2f\n", f / (ns / 1e9), (f > 0 ? c * 1000 / hz / f : 0) }'
}

median_round() {
  local rounds=()
  for _ in 1 2 3; do rounds+=("$(round "$@")"); done
  printf '%s\n' "${rounds[@]}" | sort -n | sed -n 2p
}

echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo
echo "| setting | frames per second | CPU ms per frame | CPU % of a core |"
echo "|---|---|---|---|"
for setting in default "${delays[@]}"; do
  if [ "$setting" = default ]; then
    read -r fps cpu < <(median_round)
    label="no -delay (the program's 10 ms tick)"
  else
    read -r fps cpu < <(median_round -delay "$setting")
    label="-delay $setting"
  fi
  share=$(awk -v f="$fps" -v c="$cpu" 'BEGIN { printf "%.0f", f * c / 10 }')
  echo "| $label | $fps | $cpu | $share |"
done
