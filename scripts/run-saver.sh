#!/usr/bin/env bash
# Runs the saver for a person to look at. With an X display: full screen on
# it, until the first input. Without one: on a private virtual display for a
# few seconds, leaving velomire.png (one frame) and velomire.gif (the spin).
#   run-saver.sh [--windows]   --windows runs Velomire.scr under Wine instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=0
[ "${1:-}" = "--windows" ] && windows=1

if [ $windows = 1 ]; then
  source "$root/scripts/wine-env.sh"
  saver=("$WINE_LOADER" "$WIN_BUILD_DIR/Velomire.scr" /s)
else
  saver=("$root/build/linux/velomire" /s)
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "== starting the saver on $DISPLAY; any key, click or mouse move ends it"
  exec "${saver[@]}"
fi

echo "== no display: starting a private virtual display (1024x768)"
. "$root/scripts/lib/private-xvfb.sh"
tmp=$(mktemp -d)
trap 'stop_private_xvfb; rm -rf "$tmp"' EXIT
start_private_xvfb 1024x768

echo "== running the saver for a few seconds"
"${saver[@]}" &
pid=$!
sleep 2
for i in $(seq -w 0 29); do
  import -window root "$tmp/frame$i.png"
  sleep 0.07
done
cp "$tmp/frame00.png" "$root/velomire.png"
convert -delay 10 -loop 0 "$tmp"/frame*.png -layers Optimize "$root/velomire.gif"
xdotool key a
code=0
wait $pid || code=$?
[ $windows = 1 ] && "$WINE_SERVER" -k 2>/dev/null || true
echo "picture:   $root/velomire.png"
echo "animation: $root/velomire.gif"
echo "the saver ended with code $code at the first key"
