# Sourced: a private virtual X display for the rest of the script.
# start_private_xvfb WIDTHxHEIGHT: starts Xvfb on a display number it picks
# itself (-displayfd), exports DISPLAY, and sets xvfb (its pid) and
# xvfb_dir (a scratch folder). stop_private_xvfb ends it; the caller calls it
# from its own exit handler, which may have more to do. The shell scripts'
# form of tests/support/PrivateXvfb (that of the tests and the bench): a
# script cannot hold that C++ object, and a helper program would have to be
# built before `make run` could start its display.
start_private_xvfb() {
  xvfb_dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset +extension GLX >/dev/null 2>&1 3>"$xvfb_dir/display" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$xvfb_dir/display" ] && break; sleep 0.1; done
  [ -s "$xvfb_dir/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$xvfb_dir/display")"
}
stop_private_xvfb() {
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "${xvfb_dir:-}" ] || rm -rf "$xvfb_dir"
}
