# Sourced: waits until the saver has drawn on $DISPLAY, i.e. the screen is no
# longer blank: a picture of the root window (ImageMagick's import) holds
# more than one colour. A window that is mapped but not yet drawn, black or
# any other single colour, does not count.
# wait_for_first_frame PID LIMIT [WHAT]: PID is the saver's process, LIMIT the
# seconds allowed, WHAT its name in the messages. Returns 0 once drawn (and
# says after how long), 1 when LIMIT passed first, 2 when PID ended first
# (both say so on standard error; first_frame_status then holds the saver's
# exit status where it ended).
wait_for_first_frame() {
  local pid=$1 limit=$2 what=${3:-the saver} start=$EPOCHREALTIME colours elapsed
  first_frame_status=""
  while :; do
    colours=$(import -silent -window root -format '%k' info: 2>/dev/null || echo 0)
    elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    if [ "${colours:-0}" -gt 1 ]; then
      echo "== $what drew its first frame after $elapsed s (limit $limit s)"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      first_frame_status=0
      wait "$pid" 2>/dev/null || first_frame_status=$?
      echo "== $what ended after $elapsed s without drawing a frame (exit status $first_frame_status)" >&2
      return 2
    fi
    if awk -v e="$elapsed" -v l="$limit" 'BEGIN { exit !(e >= l) }'; then
      echo "== $what drew no frame within the limit of $limit s: the screen is still blank" >&2
      return 1
    fi
    sleep 0.2
  done
}
