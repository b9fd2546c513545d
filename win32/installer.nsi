; The Windows installer of autoextract (自动解压): the program into Program Files, a Start-menu entry
; with its icon, and an uninstaller that removes exactly what was installed (the settings in the
; user's %APPDATA%\autoextract stay, as the user's own). scripts/build-windows.sh runs Debian's
; makensis with VERSION, PROGRAM (the built autoextract.exe), ICON and OUTFILE defined.
; A 64-bit installer for a 64-bit program (Debian's NSIS carries the amd64 stubs); it is also one
; that Wine's 64-bit loader runs, so it can be tried where the program is built.
Target amd64-unicode
!macro required NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined: scripts/build-windows.sh defines VERSION, PROGRAM, ICON and OUTFILE"
  !endif
!macroend
!insertmacro required VERSION
!insertmacro required PROGRAM
!insertmacro required ICON
!insertmacro required OUTFILE
!include "x64.nsh"

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\autoextract"

Name "自动解压 ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\autoextract"
; Program Files and the Start menu of all users need an administrator.
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "自动解压需要 64 位的 Windows 10 或 11。"
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=autoextract.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\自动解压.lnk" "$INSTDIR\autoextract.exe" "" "$INSTDIR\autoextract.exe" 0
  WriteRegStr HKLM "${KEY}" "DisplayName" "自动解压"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\autoextract.exe,0"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\自动解压.lnk"
  Delete "$INSTDIR\autoextract.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: nothing the user put there is removed.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
