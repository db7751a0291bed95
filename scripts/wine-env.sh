# Sourced: picks the Wine loader and Windows build that run on this machine
# (the 32-bit product where 32-bit code can execute, else the 64-bit test
# build of the same sources) and prepares a Wine prefix in build/.
# Sets WINE_LOADER, WINE_SERVER, WIN_BUILD_DIR, WINEPREFIX and friends.
# VELOMIRE_WINE_ARCH=win64 takes the 64-bit build even where 32-bit code runs
# (the bench's fallback; also for trying what a machine without it does).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${VELOMIRE_WINE_ARCH:-}" != win64 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  WINE_LOADER=/usr/lib/wine/wine; WINE_SERVER=/usr/lib/wine/wineserver32; WIN_BUILD_DIR=$root/build/win32
else
  WINE_LOADER=/usr/lib/wine/wine64; WINE_SERVER=/usr/lib/wine/wineserver64; WIN_BUILD_DIR=$root/build/win64
fi
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix-$(basename "$WIN_BUILD_DIR")}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The wineserver of the prefix's size: beside wine64 the 32-bit Wine makes a
# 64-bit prefix (its 32-bit programs run there as on 64-bit Windows, and it
# has a syswow64 folder), which only the 64-bit server serves; a server the
# caller starts (the bench's persistent one), waits for or ends must be that one.
wine_prefix_server() {
  if [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then WINE_SERVER=/usr/lib/wine/wineserver64; fi
}
wine_prefix_server
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating a Wine prefix in $WINEPREFIX (once)"
  "$WINE_LOADER" wineboot -i >/dev/null 2>&1 || true
  # Unmanaged windows: no wait for a window manager when the saver closes.
  "$WINE_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
  wine_prefix_server
  # NOTE: wineboot leaves the prefix's server and its desktop process running
  # for a while, started with no display (the caller's comes later): a saver
  # started meanwhile joins that desktop, finds no X driver and ends at once,
  # with 0. So the prefix is ready once they have ended (which also writes its
  # registry to system.reg).
  timeout 60 "$WINE_SERVER" -w 2>/dev/null || "$WINE_SERVER" -k 2>/dev/null || true
fi
