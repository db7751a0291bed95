; The Windows installer: puts Velomire.scr where Windows looks for 32-bit
; screen savers, offers to make it the current saver, and registers an
; uninstaller that puts back the saver that was set before.
; Built by scripts/make-dist.sh: makensis -DVERSION=... -DSCR=... -DOUTFILE=...
; (-DALWAYS_ELEVATE_SECOND_START: a test build that takes the standard
; user's way even where it already has an administrator's rights.)
;
; Two parts, each run as the account it belongs to. The saver choice, and
; what the uninstaller needs to put the earlier one back, belong to the user
; who started the installer: the installer runs as that user. The system
; folder and the uninstall entry need an administrator: where this start
; lacks an administrator's rights, the installer starts itself a second
; time, elevated (the "runas" verb: Windows asks for consent, or for an
; administrator's credentials), with /MACHINE for that part alone, waits for
; it and goes on with its exit code. Without the split, a standard user who
; elevated with an administrator's credentials would set the saver of the
; administrator instead of their own. The uninstaller does the same.

Unicode true
!include FileFunc.nsh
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
; ShellExecuteEx (shellapi.h's values).
!define SEE_MASK_NOCLOSEPROCESS 0x00000040
!define SW_SHOWNORMAL 1
!define INFINITE -1

Name "Velomire"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Velomire"
; As the user who started it; the administrator's part elevates itself.
RequestExecutionLevel user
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
Var MachinePartOnly  ; 1: this is the elevated start, for the system's part
Var Elevated         ; its exit code; "" when it could not be started

; Whether the command line holds /MACHINE.
Function .onInit
  StrCpy $MachinePartOnly 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/MACHINE" $1
  ${IfNot} ${Errors}
    StrCpy $MachinePartOnly 1
  ${EndIf}
FunctionEnd
Function un.onInit
  StrCpy $MachinePartOnly 0
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/MACHINE" $1
  ${IfNot} ${Errors}
    StrCpy $MachinePartOnly 1
  ${EndIf}
FunctionEnd

; Sets $0 to 1 when this start has an administrator's rights already (no
; UAC, or started elevated), else 0.
!macro HasAdministratorRights
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  !ifdef ALWAYS_ELEVATE_SECOND_START
    StrCpy $0 0
  !endif
!macroend

; This program started again with PARAMETERS through the "runas" verb,
; silently, waited for; $Elevated is its exit code, or "" when it did not
; start (the user declined, or no administrator's credentials were given).
!macro RunElevated PARAMETERS
  StrCpy $Elevated ""
  System::Call '*(&l4, i ${SEE_MASK_NOCLOSEPROCESS}, p $HWNDPARENT, w "runas", w "$EXEPATH", w "${PARAMETERS}", p 0, i ${SW_SHOWNORMAL}, p, p, p, p, i, p, p) p .r8'
  System::Call 'shell32::ShellExecuteExW(p r8) i .r9'
  ${If} $9 <> 0
    System::Call '*$8(i, i, p, p, p, p, p, i, p, p, p, p, i, p, p .r7)'
    System::Call 'kernel32::WaitForSingleObject(p r7, i ${INFINITE}) i'
    System::Call 'kernel32::GetExitCodeProcess(p r7, *i .r6) i'
    System::Call 'kernel32::CloseHandle(p r7) i'
    StrCpy $Elevated $6
  ${EndIf}
  System::Free $8
!macroend

; The saver's full path as the screen-saver settings store it. A 32-bit
; program's view of System32 is redirected to SysWOW64 on 64-bit Windows,
; so the file is written through $SYSDIR, but the setting must name the
; folder the file really is in.
!macro SetSaverPath
  !if ${NSIS_PTR_SIZE} > 4
    ; A 64-bit build of this installer (for the tests where 32-bit code
    ; cannot run, with the 64-bit build of the saver) writes System32 itself.
    StrCpy $SaverPath "$SYSDIR\Velomire.scr"
  !else
  ${If} ${RunningX64}
    StrCpy $SaverPath "$WINDIR\SysWOW64\Velomire.scr"
  ${Else}
    StrCpy $SaverPath "$SYSDIR\Velomire.scr"
  ${EndIf}
  !endif
!macroend

; The administrator's part, FUNCTION: in this start when it is the elevated
; one (/MACHINE, which then ends) or has an administrator's rights already,
; else in an elevated second start with PARAMETERS. When that start does not
; happen or fails, the run ends with DECLINED or FAILED and code 2, before
; the user's part.
!macro MachinePart FUNCTION PARAMETERS DECLINED FAILED
  ${If} $MachinePartOnly = 1
    Call ${FUNCTION}
    Return
  ${EndIf}
  !insertmacro HasAdministratorRights
  ${If} $0 = 1
    Call ${FUNCTION}
  ${Else}
    !insertmacro RunElevated "${PARAMETERS}"
    ${If} $Elevated == ""
      MessageBox MB_ICONSTOP "${DECLINED}" /SD IDOK
      SetErrorLevel 2
      Abort
    ${ElseIf} $Elevated <> 0
      MessageBox MB_ICONSTOP "${FAILED} (error $Elevated)." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
!macroend

; The administrator's part: the file where 32-bit savers belong, the
; uninstaller and its entry.
Function InstallForTheMachine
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
FunctionEnd

Section "Velomire"
  !insertmacro SetSaverPath
  !insertmacro MachinePart InstallForTheMachine "/S /MACHINE" \
    "Velomire was not installed: installing it needs an administrator's consent." \
    "Velomire was not installed: its files could not be written"

  ; The user's part, as the user who started the installer.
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

; The administrator's part of the uninstaller.
Function un.UninstallForTheMachine
  Delete "$SYSDIR\Velomire.scr"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
FunctionEnd

Section "Uninstall"
  !insertmacro SetSaverPath
  ; _?= keeps the elevated start from copying itself away again; it comes last.
  !insertmacro MachinePart un.UninstallForTheMachine "/S /MACHINE _?=$INSTDIR" \
    "Velomire was not removed: removing it needs an administrator's consent." \
    "Velomire was not removed: its files could not be deleted"

  ; The user's part, as the user who started the uninstaller.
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
SectionEnd
