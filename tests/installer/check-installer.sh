#!/usr/bin/env bash
# Runs the 32-bit installer silently (/S) under the 32-bit Wine, in one
# throw-away prefix on a private Xvfb, through a table of cases:
#   fresh      nothing set before
#   other      another saver set, with the user's timeout
#   again      installed twice over the other saver
#   elevating  over the other saver, by a test build of the installer that
#              hands the administrator's part to an elevated second start of
#              itself (/MACHINE) and keeps the user's part, as it does for a
#              standard user; its uninstaller does the same
# After each install: the file where 32-bit savers belong, the saver's
# settings and the uninstaller's entry. After the uninstaller: the file and
# entry gone, and the settings exactly as before the install.
# Usage: check-installer.sh WINE_LOADER SETUP.exe Velomire.scr [ELEVATING_SETUP.exe]
# (the .scr the installers were made from); exit 0 when every check passed.
# With the 64-bit loader (wine64), the installers are 64-bit test builds and
# the saver goes to System32.
set -uo pipefail
usage="usage: check-installer.sh WINE_LOADER SETUP.exe Velomire.scr [ELEVATING_SETUP.exe]"
loader=${1:?$usage}
setup=${2:?$usage}
scr=${3:?$usage}
elevating=${4:-}
patience=${VELOMIRE_TEST_PATIENCE:-1}
case $loader in
  *wine64) server=/usr/lib/wine/wineserver64 ;;
  *) server=/usr/lib/wine/wineserver ;;
esac

work=$(mktemp -d /tmp/velomire-installer.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && "$server" -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Its own display, not scripts/lib/private-xvfb.sh: this script is copied
# alone into the emulated PC (tests/emulator/run-in-emulator.sh).
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display") WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# NOTE: in the emulated PC (Debian 13, Wine 10) wineboot failed, saying
# nothing, in 3 starts of 3 with WINEDEBUG=-all, and made the prefix at its
# first start with Wine's errors on. They go to a log, shown only when it
# fails; a failed start gets one more.
prefix_made=0
for attempt in 1 2; do
  if WINEDEBUG=err+all timeout $((300 * patience)) "$loader" wineboot -i >"$work/wineboot.log" 2>&1; then
    prefix_made=1
    break
  fi
  echo "wineboot failed (start $attempt of 2); it said:"
  tail -n 15 "$work/wineboot.log"
  "$server" -k 2>/dev/null
  "$server" -w 2>/dev/null
done
[ $prefix_made = 1 ] || { echo "FAIL: wineboot"; exit 1; }
"$server" -w

desktop='HKCU\Control Panel\Desktop'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velomire'
# 32-bit savers live in SysWOW64 where Windows is 64-bit (here: a prefix
# with both), else in System32.
if [ "${loader##*/}" != wine64 ] && [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  file=$WINEPREFIX/drive_c/windows/syswow64/Velomire.scr
  saver_value='C:\windows\SysWOW64\Velomire.scr'
else
  file=$WINEPREFIX/drive_c/windows/system32/Velomire.scr
  saver_value='C:\windows\system32\Velomire.scr'
fi

# A whole key as `reg query` lists it, in the installer's own (32-bit) view:
# one Wine start per key, as each start takes many seconds in the emulated PC.
key_listing() { "$loader" reg query "$1" 2>/dev/null | tr -d '\r'; }
# One value's data from such a listing, or "(absent)".
pick() {
  printf '%s\n' "$1" | awk -v name="$2" '
    tolower($1) == tolower(name) && $2 ~ /^REG_/ {
      sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]*/, ""); print; found = 1; exit }
    END { if (!found) print "(absent)" }'
}
set_value() { "$loader" reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1; }
settings() {  # settings [LISTING of the desktop key]
  local d=${1-$(key_listing "$desktop")}
  printf 'SCRNSAVE.EXE=%s ScreenSaveActive=%s ScreenSaveTimeOut=%s' "$(pick "$d" SCRNSAVE.EXE)" \
    "$(pick "$d" ScreenSaveActive)" "$(pick "$d" ScreenSaveTimeOut)"
}
# Runs a Windows program and waits until every process of the prefix has
# ended (the uninstaller hands over to a copy of itself and returns at once).
# Wine's traces of the processes it starts go to $work/processes.log when
# TRACE_PROCESSES is 1.
run() {
  local rc
  if [ "${TRACE_PROCESSES:-0}" = 1 ]; then
    WINEDEBUG=+process timeout $((120 * patience)) "$loader" "$@" >"$work/processes.log" 2>&1
  else
    timeout $((120 * patience)) "$loader" "$@" >/dev/null 2>&1
  fi
  rc=$?
  "$server" -w
  return $rc
}
# Whether the last traced run started its own program again for the
# administrator's part.
second_start() { grep -q 'CreateProcess.*/S /MACHINE' "$work/processes.log" && echo yes || echo no; }

failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok   $case: $1"
  else echo "FAIL $case: $1: expected '$2', got '$3'"; failed=1; fi
}
lower() { tr '[:upper:]' '[:lower:]'; }

cp "$setup" "$work/setup.exe"
cases="fresh other again"
if [ -n "$elevating" ]; then
  cp "$elevating" "$work/setup-elevating.exe"
  cases="$cases elevating"
fi
for case in $cases; do
  installer=$work/setup.exe
  case $case in
    elevating) installer=$work/setup-elevating.exe ;;&
    other | elevating)
      set_value "$desktop" SCRNSAVE.EXE 'C:\windows\system32\other.scr'
      set_value "$desktop" ScreenSaveActive 0
      set_value "$desktop" ScreenSaveTimeOut 420 ;;
  esac
  listing=$(key_listing "$desktop")
  before=$(settings "$listing")
  timeout_before=$(pick "$listing" ScreenSaveTimeOut)
  # The earlier install; the uninstaller must still restore what came before it.
  [ $case = again ] && run "$installer" /S
  trace=0
  [ $case = elevating ] && trace=1
  TRACE_PROCESSES=$trace run "$installer" /S
  check "installer exit code" 0 $?
  [ $trace = 1 ] && check "the administrator's part in a second start" yes "$(second_start)"
  check "Velomire.scr installed" yes "$([ -f "$file" ] && echo yes || echo no)"
  check "the file is the shipped program" yes "$(cmp -s "$scr" "$file" && echo yes || echo no)"
  listing=$(key_listing "$desktop")
  check "SCRNSAVE.EXE" "$(echo "$saver_value" | lower)" "$(pick "$listing" SCRNSAVE.EXE | lower)"
  check "ScreenSaveActive" 1 "$(pick "$listing" ScreenSaveActive)"
  check "the user's timeout kept" "$timeout_before" "$(pick "$listing" ScreenSaveTimeOut)"
  entry=$(key_listing "$uninstall_key")
  uninstaller=$(pick "$entry" QuietUninstallString)
  check "registered uninstaller" yes "$(case $uninstaller in *uninstall.exe*/S) echo yes ;; *) echo "no ($uninstaller)" ;; esac)"

  uninstaller_path=$(pick "$entry" UninstallString | tr -d '"')
  TRACE_PROCESSES=$trace run "$uninstaller_path" /S
  check "uninstaller exit code" 0 $?
  [ $trace = 1 ] && check "the uninstaller's administrator's part in a second start" yes "$(second_start)"
  check "Velomire.scr removed" no "$([ -f "$file" ] && echo yes || echo no)"
  check "uninstall entry removed" "(absent)" "$(pick "$(key_listing "$uninstall_key")" DisplayName)"
  check "settings as before" "$before" "$(settings)"
done
[ $failed = 0 ] && echo "installer: every case passed" || echo "installer: some cases failed"
exit $failed
