#!/bin/sh
# First process of the emulated PC, kept in the cached image: hands over to
# the run's own script on the payload disk, or powers off without one.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mkdir -p /payload
if mount -o ro /dev/vdb /payload && [ -f /payload/guest-checks.sh ]; then
  exec /bin/sh /payload/guest-checks.sh
fi
echo "VELOMIRE-GUEST-RESULT: no payload disk" >/dev/ttyS0
echo o >/proc/sysrq-trigger
sleep 60
