#!/usr/bin/env bash
# Runs the saver for a person to look at. With an X display: full screen on
# it, until the first input. Without one: on a private virtual display for a
# few seconds, leaving velomire.png (one frame) and velomire.gif (the spin),
# taken once the saver has drawn (its first start in a new Wine prefix takes
# a while); a saver that draws nothing in time, or ends first, fails the run.
#   run-saver.sh [--windows]   --windows runs Velomire.scr under Wine instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=0
[ "${1:-}" = "--windows" ] && windows=1

if [ $windows = 1 ]; then
  source "$root/scripts/wine-env.sh"
  saver=("$WINE_LOADER" "$WIN_BUILD_DIR/Velomire.scr" /s)
  first_frame_limit=120
else
  saver=("$root/build/linux/velomire" /s)
  first_frame_limit=30
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "== starting the saver on $DISPLAY; any key, click or mouse move ends it"
  exec "${saver[@]}"
fi

echo "== no display: starting a private virtual display (1024x768)"
. "$root/scripts/lib/private-xvfb.sh"
. "$root/scripts/lib/first-frame.sh"
tmp=$(mktemp -d)
trap 'stop_private_xvfb; rm -rf "$tmp"' EXIT
start_private_xvfb 1024x768

echo "== running the saver for a few seconds"
"${saver[@]}" &
pid=$!
drew=0
wait_for_first_frame "$pid" "$first_frame_limit" "the saver" || drew=$?
if [ $drew = 2 ]; then
  [ $windows = 1 ] && "$WINE_SERVER" -k 2>/dev/null || true
  exit 1
fi
for i in $(seq -w 0 29); do
  import -window root "$tmp/frame$i.png"
  sleep 0.07
done
cp "$tmp/frame00.png" "$root/velomire.png"
convert -delay 10 -loop 0 "$tmp"/frame*.png -layers Optimize "$root/velomire.gif"
# A saver that has not drawn may not read keys either: it is stopped instead.
if [ $drew = 0 ]; then xdotool key a; else kill "$pid" 2>/dev/null || true; fi
code=0
wait $pid || code=$?
[ $windows = 1 ] && "$WINE_SERVER" -k 2>/dev/null || true
echo "picture:   $root/velomire.png"
echo "animation: $root/velomire.gif"
if [ $drew != 0 ]; then
  echo "the saver drew nothing within $first_frame_limit s: the pictures show a blank screen" >&2
  exit 1
fi
echo "the saver ended with code $code at the first key"
