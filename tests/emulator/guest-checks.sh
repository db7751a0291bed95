#!/bin/sh
# Runs inside the emulated PC from the payload disk: the Windows cases of the
# process tests on the shipped 32-bit files, under the 32-bit Wine. The run
# fails unless every selected case ran and passed.
cd /payload || exit 1
export HOME=/tmp VELOMIRE_WIN32_DIR=/payload/win32 VELOMIRE_WINE_BUILD=win32
# The emulated PC runs these programs some twenty times slower than a real one.
export VELOMIRE_TEST_PATIENCE=25
cases="RefusedCommandLinesEndAtOnceWithoutAWindow FullScreenCommandLinesCoverThePrimaryDisplayWithoutPointer
SceneIsBlueOnlyLitAndMoving SetUpFailuresShowTheirMessageAndEndWithZero PreviewFillsTheHostAndEndsWithIt"
filter=""
expected=0
for c in $cases; do
  filter="$filter${filter:+:}Builds/SaverRun.$c/wine"
  expected=$((expected + 1))
done
echo "32-bit Wine: $(/usr/lib/wine/wine --version 2>&1)"
# Shown as it happens: the run is long.
{ ./process_test --gtest_filter="$filter" 2>&1; echo $? >/tmp/checks.rc; } | tee /tmp/checks.log
rc=$(cat /tmp/checks.rc)
passed=$(grep -c '^\[       OK \]' /tmp/checks.log)
if [ "$rc" -eq 0 ] && [ "$passed" -ne "$expected" ]; then
  echo "guest-checks: $passed of $expected cases passed"
  rc=1
fi
exit "$rc"
