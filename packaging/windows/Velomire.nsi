; The Windows installer: puts Velomire.scr where Windows looks for 32-bit
; screen savers, offers to make it the current saver, and registers an
; uninstaller that puts back the saver that was set before.
; Built by scripts/make-dist.sh: makensis -DVERSION=... -DSCR=... -DOUTFILE=...

Unicode true
!include LogicLib.nsh
!include x64.nsh

!ifndef VERSION | SCR | OUTFILE
  !error "define VERSION, SCR and OUTFILE"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velomire"
!define DESKTOP_KEY "Control Panel\Desktop"
; Where the installer remembers the user's saver from before, to restore it.
!define STATE_KEY "Software\Velomire"
; SystemParametersInfo and the change broadcast (winuser.h's values).
!define SPI_SETSCREENSAVEACTIVE 0x0011
!define SPIF_UPDATE_AND_SEND 0x0003  ; SPIF_UPDATEINIFILE | SPIF_SENDCHANGE
!define HWND_BROADCAST 0xffff
!define WM_SETTINGCHANGE 0x001A
!define SMTO_ABORTIFHUNG 0x0002

Name "Velomire"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Velomire"
; Writing into the system folder needs an administrator.
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; The installed file gets the time of its installation, not of its build:
; the same sources must give the same installer, whenever they are built.
SetDateSave off
ShowInstDetails nevershow
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Velomire"
VIAddVersionKey "FileDescription" "Velomire screen saver setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 Velomire"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var SaverPath

; The saver's full path as the screen-saver settings store it. A 32-bit
; program's view of System32 is redirected to SysWOW64 on 64-bit Windows,
; so the file is written through $SYSDIR, but the setting must name the
; folder the file really is in.
!macro SetSaverPath
  ${If} ${RunningX64}
    StrCpy $SaverPath "$WINDIR\SysWOW64\Velomire.scr"
  ${Else}
    StrCpy $SaverPath "$SYSDIR\Velomire.scr"
  ${EndIf}
!macroend

Section "Velomire"
  !insertmacro SetSaverPath
  SetOutPath "$SYSDIR"
  File "/oname=Velomire.scr" "${SCR}"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velomire screen saver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velomire"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SaverPath"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  MessageBox MB_YESNO|MB_ICONQUESTION "Make Velomire your screen saver?" /SD IDYES IDNO done
    ; Remember the saver from before only once: installing over an earlier
    ; install must not remember Velomire itself.
    ClearErrors
    ReadRegDWORD $0 HKCU "${STATE_KEY}" "Remembered"
    ${If} ${Errors}
      ClearErrors
      ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
      ${If} ${Errors}
        WriteRegDWORD HKCU "${STATE_KEY}" "HadSaver" 0
      ${Else}
        WriteRegDWORD HKCU "${STATE_KEY}" "HadSaver" 1
        WriteRegStr HKCU "${STATE_KEY}" "Saver" "$1"
      ${EndIf}
      ClearErrors
      ReadRegStr $1 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
      ${If} ${Errors}
        WriteRegDWORD HKCU "${STATE_KEY}" "HadActive" 0
      ${Else}
        WriteRegDWORD HKCU "${STATE_KEY}" "HadActive" 1
        WriteRegStr HKCU "${STATE_KEY}" "Active" "$1"
      ${EndIf}
      WriteRegDWORD HKCU "${STATE_KEY}" "Remembered" 1
    ${EndIf}
    ; The timeout stays as the user set it.
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SaverPath"
    WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
    ; Applied at once, as the settings dialog does: the system reads the
    ; saver again, and every window hears of the change.
    System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATE_AND_SEND})'
  done:
SectionEnd

Section "Uninstall"
  !insertmacro SetSaverPath
  ; Put the earlier saver back, unless the user has chosen another since.
  ClearErrors
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ReadRegDWORD $0 HKCU "${STATE_KEY}" "Remembered"
  ${IfNot} ${Errors}
  ${AndIf} $1 == $SaverPath
    ReadRegDWORD $0 HKCU "${STATE_KEY}" "HadSaver"
    ${If} $0 = 1
      ReadRegStr $2 HKCU "${STATE_KEY}" "Saver"
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$2"
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
    ReadRegDWORD $0 HKCU "${STATE_KEY}" "HadActive"
    ${If} $0 = 1
      ReadRegStr $2 HKCU "${STATE_KEY}" "Active"
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$2"
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${STATE_KEY}"
  ; Applied at once: the values above are put back exactly as they were (an
  ; absent one stays absent), so only the change is announced.
  System::Call 'user32::SendMessageTimeoutW(p ${HWND_BROADCAST}, i ${WM_SETTINGCHANGE}, p ${SPI_SETSCREENSAVEACTIVE}, p 0, i ${SMTO_ABORTIFHUNG}, i 5000, *p .r0)'

  Delete "$SYSDIR\Velomire.scr"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
