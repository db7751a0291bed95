#!/usr/bin/env bash
# valgrind memcheck over a short full-screen run of the native program on a
# private X server, ended by a key: no invalid read or write and no definite
# leak may be reported (the system's own libraries are suppressed in
# system.supp, what the program keeps on purpose in program.supp, each entry
# saying why). A run that never drew (no full-screen window, or a screen that
# stayed blank) fails: its memcheck would have checked nothing worth saying.
#   memcheck-fullscreen.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/first-frame.sh
. "$here/../../scripts/lib/first-frame.sh"
# shellcheck source=../../scripts/lib/private-xvfb.sh
. "$here/../../scripts/lib/private-xvfb.sh"
tmp=$(mktemp -d)
trap 'stop_private_xvfb; rm -rf "$tmp"' EXIT
# Its -noreset matters here: the wait below connects and leaves again and
# again; without it each time the last client leaves the server resets, and
# the program's own connection, arriving then, is dropped (SIGPIPE under
# valgrind).
start_private_xvfb 800x600

valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --keep-debuginfo=yes --suppressions="$here/system.supp" \
  --suppressions="$here/program.supp" --log-file="$tmp/memcheck.log" \
  "$program" /s &
saver=$!
never_drew() {
  echo "memcheck failed: $1"
  kill "$saver" 2>/dev/null || true
  wait "$saver" 2>/dev/null || true
  cat "$tmp/memcheck.log" 2>/dev/null || true
  exit 1
}
# Wait for the window and its first frame (valgrind starts slowly), let it
# draw a while, then press a key.
window=0
for _ in $(seq 600); do
  xwininfo -root -children 2>/dev/null | grep -q '800x600+0+0' && { window=1; break; }
  kill -0 "$saver" 2>/dev/null || break
  sleep 0.1
done
[ $window = 1 ] || never_drew "the program's full-screen window never came"
wait_for_first_frame "$saver" 120 "the program under valgrind" || never_drew "the program drew no frame"
sleep 3
xdotool key a
code=0
wait $saver || code=$?
grep -E "ERROR SUMMARY|definitely lost|Invalid (read|write)" "$tmp/memcheck.log" || true
if [ $code -ne 0 ]; then
  echo "memcheck failed (exit $code):"
  cat "$tmp/memcheck.log"
  exit 1
fi
echo "memcheck: clean"
