#!/bin/sh
# The emulated PC's first process, from the payload disk: runs the Windows
# cases of the process tests on the shipped 32-bit files under the 32-bit
# Wine, then the installer's cases on the 32-bit installer, reports on the
# serial console and powers off. The run fails unless every selected case
# ran and passed.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
exec >/dev/ttyS0 2>&1
# The initramfs hands over /proc, /sys and /dev; the rest is ours.
mountpoint -q /dev/pts || { mkdir -p /dev/pts; mount -t devpts devpts /dev/pts; }
mountpoint -q /dev/shm || { mkdir -p /dev/shm; mount -t tmpfs -o mode=1777 tmpfs /dev/shm; }
mount -t tmpfs -o mode=1777 tmpfs /tmp

run_checks() {
  cd /payload || return 1
  export HOME=/tmp VELOMIRE_WIN32_DIR=/payload/win32 VELOMIRE_WINE_BUILD=win32
  # The emulated PC runs these programs some twenty times slower than a real one.
  export VELOMIRE_TEST_PATIENCE=25
  cases="Builds/SaverRun.RefusedCommandLinesEndAtOnceWithoutAWindow/wine
Builds/SaverRun.FullScreenCommandLinesCoverThePrimaryDisplayWithoutPointer/wine
Builds/SaverRun.SceneIsBlueOnlyLitAndMoving/wine
Builds/SaverRun.SetUpFailuresShowTheirMessageAndEndWithZero/wine
Builds/SaverRun.PreviewFillsTheHostAndEndsWithIt/wine
Builds/SaverRun.PreviewShowsTheMovingSceneInTheHost/wine
WineScaledDisplay.FullScreenWindowHasEveryPhysicalPixel"
  filter=""
  expected=0
  for c in $cases; do
    filter="$filter${filter:+:}$c"
    expected=$((expected + 1))
  done
  echo "32-bit Wine: $(/usr/lib/wine/wine --version 2>&1)"
  { ./process_test --gtest_filter="$filter" 2>&1; echo $? >/tmp/checks.rc; } | tee /tmp/checks.log
  rc=$(cat /tmp/checks.rc)
  passed=$(grep -c '^\[       OK \]' /tmp/checks.log)
  if [ "$rc" -eq 0 ] && [ "$passed" -ne "$expected" ]; then
    echo "guest-checks: $passed of $expected cases passed"
    rc=1
  fi
  echo "VELOMIRE-GUEST: the installer's cases"
  bash /payload/check-installer.sh /usr/lib/wine/wine /payload/dist/Velomire-1.0.0.1-setup.exe \
    /payload/win32/Velomire.scr /payload/dist/setup-elevating.exe || rc=1
  return "$rc"
}

echo "VELOMIRE-GUEST: running the checks"
run_checks
echo "VELOMIRE-GUEST-RESULT: $?"
sync
echo o >/proc/sysrq-trigger
sleep 60
