#!/usr/bin/env bash
# Installs what building and testing Velomire needs on a Debian machine.
# Quick when everything is already there: it only calls apt-get for what is missing.
set -euo pipefail

native_pkgs=(
  cmake ninja-build g++ make pkg-config
  libx11-dev libxrandr-dev libxtst-dev libxext-dev libxfixes-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtest-dev
  xvfb x11-utils xauth xdotool imagemagick valgrind
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  clang libclang-rt-14-dev
  # the shipped 32-bit program in a full-system emulator
  qemu-system-x86 debootstrap e2fsprogs
  # the Linux saver as a module of the screen-saver daemons, and its package
  xscreensaver xsecurelock x11-xserver-utils dpkg-dev lintian file
)
i386_pkgs=(wine wine64 wine32:i386)

missing=()
for p in "${native_pkgs[@]}" "${i386_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]} (a few minutes on a fresh machine)"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
