# Sourced by the tests: a private Xvfb (the display number it picks itself)
# as DISPLAY, ended with the test. TMP is a folder removed with it. The
# package's own, beside scripts/lib/private-xvfb.sh: it shows Xvfb's log
# when the server does not start, and keeps the package's tests to debian/.
TMP=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset +extension GLX \
  >"$TMP/xvfb.log" 2>&1 3>"$TMP/display" &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null; rm -rf "$TMP"' EXIT
for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || { echo "Xvfb did not start:"; cat "$TMP/xvfb.log"; exit 1; } >&2
export DISPLAY=":$(head -n1 "$TMP/display")"

# distinct_colours: how many colours the screen shows.
distinct_colours() {
  import -window root "$TMP/screen.png" && identify -format '%k' "$TMP/screen.png"
}
