; Kestrova's installer for Windows: for the current user alone, with no
; administrator rights, the zip's files in %LOCALAPPDATA%\Programs\Kestrova, a
; Start-menu shortcut, Explorer's "用 Kestrova 更名" on folders, and an entry in
; Settings' list of apps. Its uninstaller takes out every file and key it made;
; the undo journal in %LOCALAPPDATA%\Kestrova is the user's and stays.
; Built by cmake/WindowsPackage.cmake:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.1.0.0 -DPUBLISHER=... -DICON=kestrova.ico
;            -DFILES=<folder of install.nsh and uninstall.nsh> -DOUTFILE=setup.exe kestrova.nsi
Unicode true
; A 32-bit installer does nothing at all on a Windows (or Wine) without
; 32-bit support, and would write the 32-bit view of the registry.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova"
!define FOLDER_VERB "Software\Classes\Directory\shell\Kestrova"
!define BACKGROUND_VERB "Software\Classes\Directory\Background\shell\Kestrova"
!define VERB_TEXT "用 Kestrova 更名"

Name "Kestrova ${VERSION}"
Caption "Kestrova ${VERSION} 安装"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kestrova"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "Kestrova"
VIAddVersionKey /LANG=2052 "FileDescription" "Kestrova 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "MIT"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Kestrova" program
  !include "${FILES}/install.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Started from the menu, the window opens on the user's pictures, where
  ; the files to number mostly are; the folder is never made here.
  ${If} ${FileExists} "$PICTURES\*.*"
    SetOutPath "$PICTURES"
  ${Else}
    SetOutPath "$PROFILE"
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\Kestrova.lnk" "$INSTDIR\kestrova.exe" "" "$INSTDIR\kestrova.exe" 0 \
    SW_SHOWNORMAL "" "为同一文件夹中同一类型的文件批量编号更名"

  ; Explorer's entry, on a folder and on a folder's background.
  WriteRegStr HKCU "${FOLDER_VERB}" "" "${VERB_TEXT}"
  WriteRegStr HKCU "${FOLDER_VERB}" "Icon" "$INSTDIR\kestrova.exe"
  WriteRegStr HKCU "${FOLDER_VERB}\command" "" '"$INSTDIR\kestrova.exe" "%1"'
  WriteRegStr HKCU "${BACKGROUND_VERB}" "" "${VERB_TEXT}"
  WriteRegStr HKCU "${BACKGROUND_VERB}" "Icon" "$INSTDIR\kestrova.exe"
  WriteRegStr HKCU "${BACKGROUND_VERB}\command" "" '"$INSTDIR\kestrova.exe" "%V"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kestrova"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrova.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${program} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ; File by file: the folder may have been chosen with /D= and hold more.
  !include "${FILES}/uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  Delete "$SMPROGRAMS\Kestrova.lnk"

  DeleteRegKey HKCU "${FOLDER_VERB}"
  DeleteRegKey HKCU "${BACKGROUND_VERB}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The keys above them, when the install made them and nothing else is there.
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory\shell"
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory\Background\shell"
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory\Background"
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory"
  DeleteRegKey /ifempty HKCU "Software\Classes"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
