#!/usr/bin/env bash
# Runs the shipped 32-bit build/win32/Velomire.scr and its installer on a
# machine whose kernel refuses 32-bit code: in an emulated x86-64 PC (qemu,
# TCG) booting Debian with 32-bit Wine, through the process tests' Windows
# cases and the installer's cases.
# Usage: run-in-emulator.sh PROCESS_TEST   (the native process_test binary)
#        run-in-emulator.sh --handoff DIR PROCESS_TEST
#            only gathers what the emulated PC needs into DIR (DIR/ready
#            last), for another system to boot it: CI's host, while the
#            fresh root that built the files goes on with its own tests
#        run-in-emulator.sh --payload DIR
#            boots the emulated PC with what --handoff gathered in DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
mode=run
case ${1:-} in
  --handoff) mode=handoff; handoff=${2:?usage: run-in-emulator.sh --handoff DIR PROCESS_TEST}; shift 2 ;;
  --payload) mode=payload; given=${2:?usage: run-in-emulator.sh --payload DIR}; shift 2 ;;
esac
win32=$repo/build/win32

# VELOMIRE_EMULATOR: "skip" (CI runs the emulator elsewhere: in another root,
# or on its host with this root's files), "run" (also where 32-bit code runs
# here), else run only where it cannot. A skipped run exits 77, CTest's skip
# code, saying why; it never passes.
if [ "$mode" = run ]; then
  case ${VELOMIRE_EMULATOR:-} in
    skip) echo "SKIP: VELOMIRE_EMULATOR=skip (CI runs the emulated PC elsewhere: in another root, or on its host with this root's files)"; exit 77 ;;
    run) ;;
    "")
      if /usr/lib/wine/wine --version >/dev/null 2>&1; then
        echo "SKIP: 32-bit code runs on this machine: the process and installer tests run" \
             "build/win32's files under the 32-bit Wine directly (VELOMIRE_EMULATOR=run runs the emulated PC too)"
        exit 77
      fi ;;
    *) echo "FAIL: VELOMIRE_EMULATOR is '$VELOMIRE_EMULATOR'; expected skip, run or nothing" >&2; exit 1 ;;
  esac
fi
if [ "$mode" != handoff ] && ! command -v qemu-system-x86_64 >/dev/null; then
  echo "FAIL: this machine cannot execute 32-bit code and has no qemu-system-x86_64:" \
       "the shipped 32-bit Velomire.scr cannot be run here." >&2
  exit 1
fi

# The payload: the 32-bit files under test, the installer, the native
# process_test and the checks the guest runs.
gather_payload() {
  local into=$1 process_test=$2
  local win32_files=("$win32/Velomire.scr" "$win32/Velomire-nopicture.scr" "$win32/Velomire-nomem.scr"
                     "$win32/Velomire-nomanifest.scr" "$win32/preview_host.exe" "$win32/fatal_box_reader.exe"
                     "$win32/dpi_probe.exe")
  local setup=$repo/build/dist/Velomire-1.0.0.1-setup.exe
  local elevating=$repo/build/installer-tests/setup-elevating.exe
  for f in "${win32_files[@]}" "$process_test" "$setup" "$elevating"; do
    [ -f "$f" ] || { echo "FAIL: $f is missing (build the win32 and linux presets, and make dist)" >&2; return 1; }
  done
  mkdir -p "$into/win32" "$into/dist"
  cp "${win32_files[@]}" "$into/win32/"
  cp "$setup" "$elevating" "$into/dist/"
  cp "$process_test" "$repo/tests/emulator/guest-checks.sh" "$repo/tests/installer/check-installer.sh" "$into/"
}

if [ "$mode" = handoff ]; then
  process_test=${1:?usage: run-in-emulator.sh --handoff DIR PROCESS_TEST}
  rm -rf "$handoff/payload" "$handoff/ready"
  gather_payload "$handoff/payload" "$process_test"
  touch "$handoff/ready"
  echo "== emulator: the payload is in $handoff, for the CI host to boot"
  exit 0
fi
start=$(date +%s)
step() { echo "== emulator [$(( $(date +%s) - start )) s] $*"; }

step "the guest image (cached)"
image=$(bash "$repo/scripts/emulator-image.sh" | tail -n 1)

work=$(mktemp -d /var/tmp/velomire-emulator.XXXXXX)
trap 'rm -rf "$work"' EXIT
step "the payload disk"
if [ "$mode" = payload ]; then
  [ -f "$given/ready" ] || { echo "FAIL: $given holds no gathered payload (run-in-emulator.sh --handoff)" >&2; exit 1; }
  cp -a "$given/payload" "$work/payload"
else
  gather_payload "$work/payload" "${1:?usage: run-in-emulator.sh PROCESS_TEST}"
fi
mkfs.ext4 -q -F -L velomire-payload -d "$work/payload" "$work/payload.img" 64M

step "booting the emulated PC (qemu TCG, 2 CPUs, 4 GiB)"
# smap=off: with SMAP, qemu 7.2's TCG faults on the iret of Wine's 32-bit
# system-call return and the guest kernel kills every Wine process.
# snapshot=on: the cached image is never written.
set +e
# The limit only stops a hung guest: on a busy machine its checks have
# taken over 50 minutes. CTest's own limit for the test is 5400 s.
timeout --kill-after=30 5100 qemu-system-x86_64 \
  -machine q35 -accel tcg,thread=multi -cpu max,smap=off -smp 2 -m 4G \
  -display none -monitor none -nic none -no-reboot \
  -serial "file:$work/console.log" \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw init=/sbin/velomire-init console=ttyS0 quiet loglevel=3 panic=-1" \
  -drive "file=$image/rootfs.img,format=raw,if=virtio,snapshot=on" \
  -drive "file=$work/payload.img,format=raw,if=virtio,readonly=on" </dev/null
qemu_rc=$?
set -e
step "the emulated PC is off (qemu exit $qemu_rc)"
tr -d '\r' <"$work/console.log" | sed -n '/^VELOMIRE-GUEST/,$p'
result=$(tr -d '\r' <"$work/console.log" | sed -n 's/^VELOMIRE-GUEST-RESULT: //p' | tail -n 1)
if [ "$result" != 0 ]; then
  if [ -z "$result" ]; then
    echo "FAIL: the emulated PC gave no result; its console:" >&2
    tail -n 60 "$work/console.log" >&2
  else
    echo "FAIL: the checks in the emulated PC ended with $result" >&2
  fi
  exit 1
fi
step "the 32-bit Velomire.scr passed in the emulated PC"
