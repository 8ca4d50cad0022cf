; The installer of Disk Ferry, made by scripts/package.sh:
;   makensis -DVERSION=X.Y.Z -DSTAGE=<folder of the release files> -DICON=<program icon>
;            -DOUTFILE=<setup.exe> installer/diskferry.nsi
;
; Installs for the current user (no administrator rights needed) into
; %LOCALAPPDATA%\Programs\Disk Ferry, or with /ALLUSERS for every user of the
; machine into Program Files (run as administrator). /S installs silently,
; /D=FOLDER (last on the command line) chooses another folder. A Start-menu
; entry starts the program in its own folder, so that Help finds
; help\help.html. The uninstaller (also in Apps and Features) removes exactly
; the files the installer put there, and the folders if nothing else is left
; in them.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define APP "Disk Ferry"
!define PUBLISHER "Disk Ferry developers"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DiskFerry"
!define SHORTCUT "$SMPROGRAMS\${APP}.lnk"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "${APP}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "${APP} ${VERSION} setup"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "${PUBLISHER}, MIT licence"

Var AllUsers

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\diskferry.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\FIRST-STEPS.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the first steps"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Every file of the release, named once: the install section copies them, the
; uninstall section deletes them.
!macro ReleaseFiles OP
  !insertmacro ${OP} "" "diskferry.exe"
  !insertmacro ${OP} "" "diskferry-cli.exe"
  !insertmacro ${OP} "" "diskferry-cli.bash"
  !insertmacro ${OP} "" "README.txt"
  !insertmacro ${OP} "" "LICENSE"
  !insertmacro ${OP} "" "FIRST-STEPS.txt"
  !insertmacro ${OP} "\help" "help.html"
  !insertmacro ${OP} "\demo" "pc720.st"
  !insertmacro ${OP} "\demo" "atari-st.st"
  !insertmacro ${OP} "\demo" "zx-vand.dsk"
  !insertmacro ${OP} "\demo" "sam.mgt"
!macroend
!macro InstallFile DIR NAME
  SetOutPath "$INSTDIR${DIR}"
  File "${STAGE}${DIR}\${NAME}"
!macroend
!macro RemoveFile DIR NAME
  Delete "$INSTDIR${DIR}\${NAME}"
!macroend

; Stops with a message when the user may not install for every user.
!macro NeedAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "Installing or removing ${APP} for all users needs administrator rights: start this program as administrator." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    !insertmacro NeedAdmin
    StrCpy $AllUsers 1
    SetShellVarContext all
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${APP}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Disk Ferry"
  !insertmacro ReleaseFiles InstallFile
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's working folder is the output path, $INSTDIR.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\diskferry.exe" "" "$INSTDIR\diskferry.exe" 0 SW_SHOWNORMAL "" \
    "Floppy imaging and file transfer"
  ; SHCTX: HKLM for all users, HKCU for the current user.
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\diskferry.exe"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; An installation for all users is the one whose folder the machine-wide
; uninstall entry names.
Function un.onInit
  ReadRegStr $R0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    !insertmacro NeedAdmin
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  !insertmacro ReleaseFiles RemoveFile
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR\help"
  RMDir "$INSTDIR\demo"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINST_KEY}"
SectionEnd
