#!/bin/sh
# First process of the emulated PC: mounts what programs need, runs the checks
# that came on the second disk, reports on the serial console and powers off.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm /payload
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
console=/dev/ttyS0
if mount -o ro /dev/vdb /payload; then
  echo "VELOMIRE-GUEST: running /payload/guest-checks.sh" >"$console"
  sh /payload/guest-checks.sh >"$console" 2>&1
  rc=$?
else
  echo "VELOMIRE-GUEST: no payload disk" >"$console"
  rc=1
fi
echo "VELOMIRE-GUEST-RESULT: $rc" >"$console"
sync
echo o >/proc/sysrq-trigger
sleep 60
