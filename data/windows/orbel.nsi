; The installer of Orbel for 64-bit Windows. scripts/package-windows.sh builds
; it with Debian's makensis from the staged folder of the zip:
;
;   makensis -DVERSION=1.0.1 -DSOURCE=FOLDER -DFILES=FOLDER/../files.nsh \
;            -DOUTFILE=orbel-1.0.1-windows-x64-setup.exe [-DSIZE_KB=N] orbel.nsi
;
; FILES is the list of the folder's files that the script writes (the macros
; OrbelInstallFiles and OrbelRemoveFiles), so that the uninstaller removes
; exactly what was installed.
;
; It installs for the current user (the default: no administrator rights,
; into $LOCALAPPDATA\Programs\Orbel, keys under HKCU) or for every user of the
; machine ($PROGRAMFILES64\Orbel, keys under HKLM). Command line, besides
; NSIS's own /S (silent) and /D=FOLDER (last, unquoted):
;   /CurrentUser   install for the current user (the default)
;   /AllUsers      install for every user (needs administrator rights)
;   /PATH          select "madtool on the PATH" (for /S; the components page
;                  offers it otherwise)
; The uninstaller (Uninstall.exe in the install folder, /S for silent) removes
; what the installer made: the files, the Start-menu shortcut, the .MAD file
; association where it still names this installation's orbel.exe, the PATH
; entry if it added one, and the Add/Remove Programs entry.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!macro OrbelRequire NAME
  !ifndef ${NAME}
    !error "makensis -DVERSION=X.Y.Z -DSOURCE=FOLDER -DFILES=files.nsh is needed: ${NAME} is missing"
  !endif
!macroend
!insertmacro OrbelRequire VERSION
!insertmacro OrbelRequire SOURCE
!insertmacro OrbelRequire FILES
!ifndef OUTFILE
  !define OUTFILE "orbel-${VERSION}-windows-x64-setup.exe"
!endif

!define PRODUCT "Orbel"
!define PUBLISHER "The Orbel developers"
!define PROGID "Orbel.MAD"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orbel"
!define MACHINE_ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The value of the uninstall key that records the entry the installer added
; to the PATH, so that the uninstaller removes that one and no other.
!define PATH_ENTRY_VALUE "OrbelPathEntry"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT licence"

; The program's icon once data/icons/orbel.ico is there; NSIS's own until then.
!if /FileExists "${__FILEDIR__}/../icons/orbel.ico"
  !define MUI_ICON "${__FILEDIR__}/../icons/orbel.ico"
  !define MUI_UNICON "${__FILEDIR__}/../icons/orbel.ico"
!endif

; Per user by default, per machine on request (the page, or /AllUsers).
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_MUI
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\orbel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Orbel"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

; The PATH of the install mode, read into $0 and written from $0. Registry
; instructions take their root key literally, so each mode has its own line.
!macro OrbelReadPath
  ClearErrors
  ${If} $MultiUser.InstallMode == "AllUsers"
    ReadRegStr $0 HKLM "${MACHINE_ENVIRONMENT_KEY}" "Path"
  ${Else}
    ReadRegStr $0 HKCU "Environment" "Path"
  ${EndIf}
!macroend

!macro OrbelWritePath
  ${If} $MultiUser.InstallMode == "AllUsers"
    ${If} $0 == ""
      DeleteRegValue HKLM "${MACHINE_ENVIRONMENT_KEY}" "Path"
    ${Else}
      WriteRegExpandStr HKLM "${MACHINE_ENVIRONMENT_KEY}" "Path" $0
    ${EndIf}
  ${Else}
    ${If} $0 == ""
      DeleteRegValue HKCU "Environment" "Path"
    ${Else}
      WriteRegExpandStr HKCU "Environment" "Path" $0
    ${EndIf}
  ${EndIf}
  ; Tell Explorer and the other programs that the environment changed.
  SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

; Whether the PATH of the install mode exists as a value: sets $1 to 1 or 0.
; ReadRegStr gives "" both for a missing value and for one longer than NSIS's
; strings (1024 characters); only the first may be written.
!macro OrbelPathExists
  StrCpy $1 0
  StrCpy $2 0
  ${Do}
    ClearErrors
    ${If} $MultiUser.InstallMode == "AllUsers"
      EnumRegValue $3 HKLM "${MACHINE_ENVIRONMENT_KEY}" $2
    ${Else}
      EnumRegValue $3 HKCU "Environment" $2
    ${EndIf}
    ${IfThen} ${Errors} ${|} ${Break} ${|}
    ${IfThen} $3 == "" ${|} ${Break} ${|}
    ${If} $3 == "Path"
      StrCpy $1 1
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
!macroend

Section "Orbel" SecOrbel
  SectionIn RO
  !insertmacro OrbelInstallFiles
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orbel.exe" "" "$INSTDIR\orbel.exe" 0 \
    SW_SHOWNORMAL "" "Edit MAD animation files"

  ; The .MAD file association (SHCTX: HKCU or HKLM by the install mode).
  WriteRegStr SHCTX "Software\Classes\.MAD" "" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\.MAD\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "MAD animation file"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\orbel.exe",0'
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell" "" "open"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open" "" "Open with Orbel"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\orbel.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\orbel.exe" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr SHCTX "Software\Classes\Applications\orbel.exe\DefaultIcon" "" '"$INSTDIR\orbel.exe",0'
  WriteRegStr SHCTX "Software\Classes\Applications\orbel.exe\SupportedTypes" ".MAD" ""
  WriteRegStr SHCTX "Software\Classes\Applications\orbel.exe\shell\open\command" "" '"$INSTDIR\orbel.exe" "%1"'

  ; Add/Remove Programs.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\orbel.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  !ifdef SIZE_KB
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  !else
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  !endif

  System::Call 'shell32::SHChangeNotify(i 0x8000000, i 0, p 0, p 0)'
SectionEnd

Section /o "madtool on the PATH" SecPath
  !insertmacro OrbelReadPath
  ${If} ${Errors}
    !insertmacro OrbelPathExists
    ${If} $1 == 1
      DetailPrint "The PATH is longer than this installer can change; add $INSTDIR to it yourself."
      MessageBox MB_OK|MB_ICONEXCLAMATION "The PATH is longer than this installer can change; add $INSTDIR to it yourself." /SD IDOK
      Goto done
    ${EndIf}
    StrCpy $0 ""
  ${EndIf}
  ; Already there (with or without a final backslash): nothing to add, and
  ; nothing for the uninstaller to remove.
  ${StrStr} $1 ";$0;" ";$INSTDIR;"
  ${StrStr} $2 ";$0;" ";$INSTDIR\;"
  ${If} $1 != ""
  ${OrIf} $2 != ""
    DetailPrint "$INSTDIR is on the PATH already."
    Goto done
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  StrLen $1 $0
  ${If} $1 >= ${NSIS_MAX_STRLEN}
    DetailPrint "The PATH would be longer than this installer can write; add $INSTDIR to it yourself."
    MessageBox MB_OK|MB_ICONEXCLAMATION "The PATH would be longer than this installer can write; add $INSTDIR to it yourself." /SD IDOK
    Goto done
  ${EndIf}
  DetailPrint "Adding $INSTDIR to the PATH"
  !insertmacro OrbelWritePath
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "${PATH_ENTRY_VALUE}" "$INSTDIR"
  done:
SectionEnd

; The folder given with /D=, or the uninstaller's own.
Var FolderFromCommandLine

Function .onInit
  ; /D=FOLDER sets $INSTDIR before this; the install mode below would replace it.
  StrCpy $FolderFromCommandLine $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $FolderFromCommandLine != ""
    StrCpy $INSTDIR $FolderFromCommandLine
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

; Removes every entry equal to $R1 (case aside, also with a final backslash)
; from the list $R0 of entries separated by semicolons and leaves the others,
; empty ones included, as they were: the result in $R2.
Function un.RemovePathEntry
  StrCpy $R2 ""
  StrCpy $R3 ""
  StrCpy $R4 0
  StrCpy $R6 0
  StrLen $R5 $R0
  ${Do}
    StrCpy $R7 ""
    ${If} $R4 < $R5
      StrCpy $R7 $R0 1 $R4
    ${EndIf}
    ${If} $R4 >= $R5
    ${OrIf} $R7 == ";"
      ${If} $R3 != $R1
      ${AndIf} $R3 != "$R1\"
        ${If} $R6 > 0
          StrCpy $R2 "$R2;$R3"
        ${Else}
          StrCpy $R2 $R3
        ${EndIf}
        IntOp $R6 $R6 + 1
      ${EndIf}
      StrCpy $R3 ""
      ${IfThen} $R4 >= $R5 ${|} ${Break} ${|}
    ${Else}
      StrCpy $R3 "$R3$R7"
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
FunctionEnd

Section "Uninstall"
  ; The PATH entry the installer added, and only that one.
  ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "${PATH_ENTRY_VALUE}"
  ${If} $R1 != ""
    !insertmacro OrbelReadPath
    ${IfNot} ${Errors}
      StrCpy $R0 $0
      Call un.RemovePathEntry
      ${If} $R2 != $R0
        DetailPrint "Removing $R1 from the PATH"
        StrCpy $0 $R2
        !insertmacro OrbelWritePath
      ${EndIf}
    ${Else}
      DetailPrint "The PATH cannot be read here; remove $R1 from it yourself."
    ${EndIf}
  ${EndIf}

  ; The file association, where it still names this installation.
  ReadRegStr $0 SHCTX "Software\Classes\${PROGID}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\orbel.exe" "%1"'
    DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  ${EndIf}
  ReadRegStr $0 SHCTX "Software\Classes\Applications\orbel.exe\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\orbel.exe" "%1"'
    DeleteRegKey SHCTX "Software\Classes\Applications\orbel.exe"
  ${EndIf}
  ReadRegStr $0 SHCTX "Software\Classes\${PROGID}" ""
  ${If} $0 == ""
    ; No Orbel.MAD left: .MAD may no longer name it.
    ReadRegStr $0 SHCTX "Software\Classes\.MAD" ""
    ${If} $0 == "${PROGID}"
      DeleteRegValue SHCTX "Software\Classes\.MAD" ""
    ${EndIf}
    DeleteRegValue SHCTX "Software\Classes\.MAD\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty SHCTX "Software\Classes\.MAD\OpenWithProgids"
    DeleteRegKey /ifempty SHCTX "Software\Classes\.MAD"
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  !insertmacro OrbelRemoveFiles
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x8000000, i 0, p 0, p 0)'
SectionEnd

Function un.onInit
  ; $INSTDIR is this uninstaller's folder. The install mode functions set it
  ; to the folder their uninstall entry names, which may be another
  ; installation's (one per user and one per machine), so it is kept.
  StrCpy $FolderFromCommandLine $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  ; The mode this copy was installed in: per machine when the machine's
  ; uninstall entry names its folder, per user otherwise.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $FolderFromCommandLine
    Call un.MultiUser.InstallMode.AllUsers
  ${Else}
    Call un.MultiUser.InstallMode.CurrentUser
  ${EndIf}
  StrCpy $INSTDIR $FolderFromCommandLine
FunctionEnd
