; The Windows installer of Quaydesk, made by scripts/package.sh windows:
;   makensis -DVERSION=2.140 -DSTAGE=<folder to install> -DOUTFILE=<setup.exe> quaydesk.nsi
; STAGE holds bin\ (the program, Qt's libraries and plugins) and
; share\quaydesk\. Installs for every user, with a Start-menu entry and an
; uninstaller that Windows lists under Apps.
; A 64-bit installer, as the program is (and so Wine without its 32-bit part runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define REGKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quaydesk"

Name "Quaydesk ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quaydesk"
InstallDirRegKey HKLM "${REGKEY}" "InstallLocation"
LicenseData "${STAGE}\share\quaydesk\copyright"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Quaydesk"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Quaydesk"
  CreateShortcut "$SMPROGRAMS\Quaydesk\Quaydesk.lnk" "$INSTDIR\bin\quaydesk.exe"
  CreateShortcut "$SMPROGRAMS\Quaydesk\Uninstall Quaydesk.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${REGKEY}" "DisplayName" "Quaydesk"
  WriteRegStr HKLM "${REGKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${REGKEY}" "Publisher" "Quaydesk developers"
  WriteRegStr HKLM "${REGKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${REGKEY}" "DisplayIcon" "$INSTDIR\bin\quaydesk.exe"
  WriteRegStr HKLM "${REGKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${REGKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${REGKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${REGKEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: a folder chosen by the user may hold
; other files. The user's settings (%LOCALAPPDATA%\Quaydesk) stay.
Section "Uninstall"
  SetShellVarContext all
  RMDir /r "$SMPROGRAMS\Quaydesk"
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\share\quaydesk"
  RMDir "$INSTDIR\share"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${REGKEY}"
SectionEnd
