#!/usr/bin/env bash
# Debian's own checks of what `make package` built in PACKAGE_DIR (built
# there first when it holds nothing): lintian --pedantic on the .changes
# (the source and the binary package) with no error and no warning, and
# blhc on the build log, with the flags full hardening gives (bindnow among
# them; PIE is the compiler's default, which blhc knows).
#   check-package.sh PACKAGE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=${1:?usage: check-package.sh PACKAGE_DIR}
shopt -s nullglob
changes=("$packages"/velomire_*.changes)
if [ ${#changes[@]} -eq 0 ]; then
  bash "$here/../../scripts/make-package.sh" "$packages" >/dev/null || exit 1
  changes=("$packages"/velomire_*.changes)
fi
logs=("$packages"/velomire_*.build)
[ ${#changes[@]} -eq 1 ] && [ ${#logs[@]} -eq 1 ] || {
  echo "expected one .changes and one .build in $packages: ${changes[*]:-no .changes} ${logs[*]:-no .build}"; exit 1; }

failed=0
echo "== lintian --pedantic ${changes[0]}"
# The tags lintian prints at info and pedantic level are shown; only errors
# and warnings fail.
report=$(lintian --pedantic --info --display-experimental --fail-on error,warning "${changes[0]}" 2>&1)
verdict=$?
printf '%s\n' "$report" | grep -v '^running with root privileges' || true
[ $verdict -eq 0 ] || { echo "FAIL: lintian found errors or warnings (or did not run through)"; failed=1; }

echo "== blhc --bindnow ${logs[0]}"
blhc --bindnow "${logs[0]}" || { echo "FAIL: blhc: hardening flags missing above"; failed=1; }
# blhc passes a log with no compiler line in it: the build must show them.
grep -qE '(^|/)(c\+\+|g\+\+|gcc|cc) .* -c ' "${logs[0]}" || { echo "FAIL: no compile line in ${logs[0]}"; failed=1; }
[ $failed -eq 0 ] && echo "lintian and blhc: passed"
exit $failed
