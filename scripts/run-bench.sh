#!/usr/bin/env bash
# Measures the saver (native and under Wine) beside two floor programs on
# private Xvfb displays and prints one markdown table of figures, with the
# targets beside them. Nothing passes or fails here.
#   run-bench.sh [--long] [--quick]
#     --long   then ten minutes each of the native build and the scene floor (memory)
#     --quick  short windows and fewer runs, for trying the bench itself
# The table is also left in build/bench-results.md.
# A normal run takes about four minutes (with --long, 25). Keep the machine
# otherwise idle: each program runs in three rounds, its figures come from its
# quiet rounds, and figures measured while other processes were busy are
# marked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
args=()
for a in "$@"; do
  case "$a" in
    --long|--quick) args+=("$a") ;;
    *) echo "run-bench: unknown argument $a" >&2; exit 2 ;;
  esac
done

# The bench's own programs: part of the native build when that tree knows
# them, else built on their own in build/bench.
targets=(saver_bench swap_counter scene_floor clear_floor)
if ninja -C build/linux -t query wayland_bench >/dev/null 2>&1; then targets+=(wayland_bench scene_floor_wayland rest_bench outputs_bench); fi
if [ -f build/linux/build.ninja ] && ninja -C build/linux -t query saver_bench >/dev/null 2>&1; then
  cmake --build --preset linux --target "${targets[@]}" >/dev/null
  tools=build/linux/bench
else
  echo "== the native build tree has no bench targets: building them on their own in build/bench"
  cmake -S bench -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/bench --target "${targets[@]}" >/dev/null
  tools=build/bench/bench
fi

bench=("$tools/saver_bench" --shim "$root/$tools/libswap_counter.so"
       --scene-floor "$tools/scene_floor" --clear-floor "$tools/clear_floor" --planet res/planet.bmp)
if [ -x build/linux/velomire ]; then
  bench+=(--native build/linux/velomire)
else
  echo "== no native build (build/linux/velomire): measuring Wine and the floors only"
fi

# Wine: the build that runs on this machine, in a prefix of the bench's own
# (the bench restarts and finally stops that prefix's wineserver).
if command -v wine >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then arch=win32; else arch=win64; fi
  export WINEPREFIX=$root/build/wineprefix-bench-$arch
  # shellcheck source=wine-env.sh
  source "$root/scripts/wine-env.sh"
  if [ -f "$WIN_BUILD_DIR/Velomire.scr" ]; then
    bench+=(--wine-loader "$WINE_LOADER" --wine-server "$WINE_SERVER" --wine-scr "$WIN_BUILD_DIR/Velomire.scr")
  else
    echo "== no $WIN_BUILD_DIR/Velomire.scr: Wine is left out"
  fi
fi

read -r load1 _ < /proc/loadavg
echo "== measuring (load average $load1; other work on the machine shows in the figures)"
"${bench[@]}" "${args[@]}" | tee build/bench-results.md

# The Wayland row, where the tree has it (the Wayland development files) and
# sway is installed.
if [ -x "$tools/wayland_bench" ] && command -v sway >/dev/null 2>&1; then
  echo "== the Wayland row: a headless sway"
  quick=()
  for a in "${args[@]}"; do [ "$a" = --quick ] && quick=(--quick); done
  "$tools/wayland_bench" --shim "$root/$tools/libswap_counter.so" --floor "$root/$tools/scene_floor_wayland" \
    --native "$root/build/linux/velomire" --planet "$root/res/planet.bmp" "${quick[@]}" | tee -a build/bench-results.md
fi

# The resting rows: the saver unseen on sway (output powered off) and on Xvfb
# (under a full-screen window), beside its cost while shown.
if [ -x "$tools/rest_bench" ] && command -v sway >/dev/null 2>&1; then
  echo "== resting while unseen: a headless sway and an Xvfb"
  quick=()
  for a in "${args[@]}"; do [ "$a" = --quick ] && quick=(--quick); done
  "$tools/rest_bench" --shim "$root/$tools/libswap_counter.so" --native "$root/build/linux/velomire" \
    "${quick[@]}" | tee -a build/bench-results.md
fi

# The two-output rows: the saver and its companion together beside each
# alone, and the companion with its output unseen, on sway and on Xvfb.
if [ -x "$tools/outputs_bench" ] && command -v sway >/dev/null 2>&1; then
  echo "== two outputs: a headless sway and an Xvfb"
  quick=()
  for a in "${args[@]}"; do [ "$a" = --quick ] && quick=(--quick); done
  "$tools/outputs_bench" --native "$root/build/linux/velomire" "${quick[@]}" | tee -a build/bench-results.md
fi
