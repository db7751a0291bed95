#!/usr/bin/env bash
# Measures the saver (native and under Wine) beside two floor programs on
# private Xvfb displays and prints one markdown table of figures, with the
# targets beside them. Nothing passes or fails here.
#   run-bench.sh [--long] [--quick]
#     --long   then ten minutes each of the native build and the scene floor (memory)
#     --quick  short windows and fewer runs, for trying the bench itself
# The table is also left in build/bench-results.md, and each program's
# standard error in build/bench-logs/ (where the table's errors point).
# Wine runs the shipped 32-bit Velomire.scr where 32-bit code runs (with the
# swap counter's 32-bit build preloaded), else the 64-bit build under wine64;
# VELOMIRE_WINE_ARCH=win64 takes the latter anywhere.
# A normal run takes about 15 minutes (with --long, 35). Keep the machine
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
if ninja -C build/linux -t query power_reporting_compositor >/dev/null 2>&1; then targets+=(power_reporting_compositor); fi
if [ -f build/linux/build.ninja ] && ninja -C build/linux -t query saver_bench >/dev/null 2>&1; then
  tree=build/linux
else
  echo "== the native build tree has no bench targets: building them on their own in build/bench"
  cmake -S bench -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  tree=build/bench
fi
# The 32-bit swap counter, where the compiler can make it (gcc-multilib).
if ninja -C $tree -t query swap_counter32 >/dev/null 2>&1; then targets+=(swap_counter32); fi
cmake --build $tree --target "${targets[@]}" >/dev/null
tools=$tree/bench
logs=$root/build/bench-logs
rm -rf "$logs"
mkdir -p "$logs"

bench=("$tools/saver_bench" --shim "$root/$tools/libswap_counter.so" --logs "$logs"
       --scene-floor "$tools/scene_floor" --clear-floor "$tools/clear_floor" --planet res/planet.bmp)
if [ -x build/linux/velomire ]; then
  bench+=(--native build/linux/velomire)
else
  echo "== no native build (build/linux/velomire): measuring Wine and the floors only"
fi

# Wine: the build that runs on this machine, in a prefix of the bench's own
# (the bench restarts and finally stops that prefix's wineserver).
# NOTE: a 32-bit Wine also starts 64-bit processes (its services, in a 64-bit
# prefix), so its LD_PRELOAD is one entry through ld.so's $LIB, which names
# lib/i386-linux-gnu in a 32-bit process and lib/x86_64-linux-gnu in a 64-bit
# one (Debian's multiarch folders, where the build lays out both counters):
# each process finds the one of its own size, and none complains on its
# standard error about the other.
# shellcheck disable=SC2016
preload32=$root/$tools/'$LIB'/libswap_counter.so
# Whether a 32-bit process (the 32-bit Wine's loader) and a 64-bit one each
# load their counter through that entry: ld.so says on standard error when
# it cannot.
loads_counter32() {
  [ -f "$root/$tools/lib/i386-linux-gnu/libswap_counter.so" ] || { echo "it is not built, no gcc-multilib?"; return 1; }
  local said
  said=$(LD_PRELOAD=$preload32 /usr/lib/wine/wine --version 2>&1 >/dev/null; LD_PRELOAD=$preload32 /bin/true 2>&1) || true
  [ -z "$said" ] || { echo "$said"; return 1; }
}
if command -v wine >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ]; then
  if [ "${VELOMIRE_WINE_ARCH:-}" != win64 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    if why=$(loads_counter32); then
      arch=win32
    else
      echo "== the 32-bit Wine cannot load the 32-bit swap counter (${why//$'\n'/ }): measuring the 64-bit build under wine64"
      export VELOMIRE_WINE_ARCH=win64
      arch=win64
    fi
  else
    arch=win64
  fi
  export WINEPREFIX=$root/build/wineprefix-bench-$arch
  # shellcheck source=wine-env.sh
  source "$root/scripts/wine-env.sh"
  if [ -f "$WIN_BUILD_DIR/Velomire.scr" ]; then
    bench+=(--wine-loader "$WINE_LOADER" --wine-server "$WINE_SERVER" --wine-scr "$WIN_BUILD_DIR/Velomire.scr")
    wine_version=$("$WINE_LOADER" --version 2>/dev/null || echo "Wine")
    if [ $arch = win32 ]; then
      bench+=(--wine-shim "$preload32"
              --wine-what "the shipped 32-bit build/win32/Velomire.scr under the 32-bit $wine_version")
    else
      bench+=(--wine-what "the 64-bit build/win64/Velomire.scr (same sources) under $wine_version's wine64")
    fi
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
  standin=()
  [ -x "$tools/power_reporting_compositor" ] && standin=(--power-reporting-compositor "$root/$tools/power_reporting_compositor")
  "$tools/rest_bench" --shim "$root/$tools/libswap_counter.so" --native "$root/build/linux/velomire" \
    "${standin[@]}" "${quick[@]}" | tee -a build/bench-results.md
fi

# The two-output rows: the saver and its companion together beside each
# alone, and the companion with its output unseen, on sway and on Xvfb.
if [ -x "$tools/outputs_bench" ] && command -v sway >/dev/null 2>&1; then
  echo "== two outputs: a headless sway and an Xvfb"
  quick=()
  for a in "${args[@]}"; do [ "$a" = --quick ] && quick=(--quick); done
  "$tools/outputs_bench" --native "$root/build/linux/velomire" "${quick[@]}" | tee -a build/bench-results.md
fi
