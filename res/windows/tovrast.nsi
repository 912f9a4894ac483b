; The Tovrast installer for 64-bit Windows, made by makensis from cmake/WindowsPackage.cmake,
; which passes every value below with /D from the one version source:
;   makensis -DVERSION=2020.7.22.3 -DPRODUCT_VERSION=1.0.0.0 -DCOMPANY=... -DICON=tovrast.ico
;            -DTOVRAST_EXE=... -DCONVERT_EXE=... -DCONVBIN_EXE=... -DCONVBIN_LICENSE=...
;            -DOUTFILE=...-setup.exe tovrast.nsi
; RTKLIB's convbin.exe and its licence text go beside the programs, where both look for convbin
; first, so that writing RINEX needs nothing else installed.
; It installs for all users (Program Files, administrator rights) or for the current user only
; (AppData\Local\Programs, no rights needed): asked on a page, or /AllUsers or /CurrentUser on
; the command line; /S installs silently. It adds a "Tovrast" entry to Explorer's Send To menu
; (for all users an Explorer verb on .hcn files, see below). The uninstaller is registered under
; Apps & features and removes the same files, the Start-menu and Send To entries and its own
; registry key, and the folders and keys above them that the install made once they are empty;
; the settings file in the user's data folder stays, as the user's own.
;
; The installer is itself an x86_64 program (NSIS's amd64-unicode stubs and plugins), so that
; installing the 64-bit programs never needs 32-bit support: not on Windows, where 32-bit
; support can be left out, and not under wine on a kernel that runs no 32-bit code. 64-bit
; Windows alone starts it; 32-bit Windows refuses it with its own message.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALLS_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALLS_KEY}\Tovrast"
; The Explorer verb on .hcn files of an install for all users, beside any program's own
; association of the type (SystemFileAssociations adds verbs without taking the type over).
!define HCN_TYPES_KEY "Software\Classes\SystemFileAssociations"
!define HCN_TYPE_KEY "${HCN_TYPES_KEY}\.hcn"
!define HCN_VERBS_KEY "${HCN_TYPE_KEY}\shell"
!define HCN_VERB_KEY "${HCN_VERBS_KEY}\Tovrast"

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Tovrast"
; A second run finds the folder of the first, in the same mode.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh

Name "Tovrast"
OutFile "${OUTFILE}"
BrandingText "Tovrast ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tovrast.exe"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The installer's own version resource. Like the program's, it has no LegalCopyright, on purpose.
!pragma warning disable 9100
VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Tovrast"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Tovrast Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${PRODUCT_VERSION}"

Function .onInit
  ; The 64-bit registry, where Windows looks for 64-bit programs' uninstall entries (the native
  ; view of this 64-bit installer; said so that it never depends on the stub).
  SetRegView 64
  ; MultiUser sets the folder of the chosen mode, which would override a folder given with /D=.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; Notes in the uninstall entry, as VALUE = 1, that the install makes the key KEY under HKLM, when
; it is not there yet (EnumRegKey fails on a key that is not there, and not on an empty one). A
; note once made stays: a second install over the first finds the key there, made by the first.
!macro NoteKeyMade KEY VALUE
  ClearErrors
  EnumRegKey $2 HKLM "${KEY}" 0
  ${If} ${Errors}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "${VALUE}" 1
  ${EndIf}
!macroend

; Removes the key KEY under HKLM where the uninstall entry notes, as VALUE = 1, that the install
; made it: the verb whole (it holds nothing but the install's), the keys above it only once empty,
; since another program may have put its own verbs there since.
!macro RemoveKeyMade KEY VALUE IFEMPTY
  ClearErrors
  ReadRegDWORD $2 SHCTX "${UNINSTALL_KEY}" "${VALUE}"
  ${If} $2 == 1
    DeleteRegKey ${IFEMPTY} HKLM "${KEY}"
  ${EndIf}
!macroend

Section "Tovrast"
  ; What the install makes above its own folder and key is noted in the uninstall entry, so that
  ; the uninstaller removes it once empty; a second install keeps the first one's notes. Both are
  ; looked at before anything is written: the list of uninstall entries (the current user's has
  ; none before a first per-user install; EnumRegKey fails on a key that is not there), and the
  ; folder that holds the install folder (AppData\Local\Programs of a user who installed nothing
  ; there before).
  ClearErrors
  EnumRegKey $2 SHCTX "${UNINSTALLS_KEY}" 0
  ${If} ${Errors}
    StrCpy $2 1
  ${Else}
    StrCpy $2 0
  ${EndIf}
  ${GetParent} "$INSTDIR" $1
  ${If} $2 == 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeUninstallList" 1
  ${EndIf}
  ${IfNot} ${FileExists} "$1\*.*"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "MadeParentFolder" "$1"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=tovrast.exe" "${TOVRAST_EXE}"
  File "/oname=tovrast-convert.exe" "${CONVERT_EXE}"
  File "/oname=convbin.exe" "${CONVBIN_EXE}"
  File "/oname=convbin-LICENSE.txt" "${CONVBIN_LICENSE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tovrast.lnk" "$INSTDIR\tovrast.exe"
  ; "Send To > Tovrast" on files and folders in Explorer: one program started with all of them,
  ; which opens them as its FILE arguments. The Send To folder is each user's own; Windows has
  ; none for all users (the Default profile's reaches only users made later, and an uninstall
  ; could not reach the copies). For all users the same entry is an Explorer verb on .hcn files
  ; instead, "Send to Tovrast", under HKLM: every user has it, and it goes with the uninstall.
  ; Explorer starts one program per selected file for a verb; those hand their files to one
  ; window (MultiSelectModel Player: offered for any number of selected files).
  ${If} $MultiUser.InstallMode == "CurrentUser"
    CreateShortcut "$SENDTO\Tovrast.lnk" "$INSTDIR\tovrast.exe"
  ${Else}
    ; Each key on the way to the verb that is not there yet is noted as made by the install, so
    ; that the uninstall removes exactly those and leaves the ones that were there before.
    !insertmacro NoteKeyMade "${HCN_TYPES_KEY}" "MadeHcnTypesKey"
    !insertmacro NoteKeyMade "${HCN_TYPE_KEY}" "MadeHcnTypeKey"
    !insertmacro NoteKeyMade "${HCN_VERBS_KEY}" "MadeHcnVerbsKey"
    !insertmacro NoteKeyMade "${HCN_VERB_KEY}" "MadeHcnVerbKey"
    WriteRegStr HKLM "${HCN_VERB_KEY}" "" "Send to Tovrast"
    WriteRegStr HKLM "${HCN_VERB_KEY}" "MultiSelectModel" "Player"
    WriteRegStr HKLM "${HCN_VERB_KEY}" "Icon" "$INSTDIR\tovrast.exe"
    WriteRegStr HKLM "${HCN_VERB_KEY}\command" "" '"$INSTDIR\tovrast.exe" "%1"'
  ${EndIf}

  ; SHCTX: HKLM for all users, HKCU for the current user, as MultiUser chose.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Tovrast"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tovrast.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
  ReadRegDWORD $3 SHCTX "${UNINSTALL_KEY}" "MadeUninstallList"
  Delete "$SMPROGRAMS\Tovrast.lnk"
  ${If} $MultiUser.InstallMode == "CurrentUser"
    Delete "$SENDTO\Tovrast.lnk"
  ${Else}
    ; The keys the install made on the way to the verb, deepest first; none that was there before.
    !insertmacro RemoveKeyMade "${HCN_VERB_KEY}" "MadeHcnVerbKey" ""
    !insertmacro RemoveKeyMade "${HCN_VERBS_KEY}" "MadeHcnVerbsKey" /ifempty
    !insertmacro RemoveKeyMade "${HCN_TYPE_KEY}" "MadeHcnTypeKey" /ifempty
    !insertmacro RemoveKeyMade "${HCN_TYPES_KEY}" "MadeHcnTypesKey" /ifempty
  ${EndIf}
  Delete "$INSTDIR\tovrast.exe"
  Delete "$INSTDIR\tovrast-convert.exe"
  Delete "$INSTDIR\convbin.exe"
  Delete "$INSTDIR\convbin-LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; Without /r: removed only when empty, as other programs may have been installed there since.
  ${If} $1 != ""
    RMDir "$1"
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The list of uninstall entries, where the install made it: once no other entry is in it.
  ${If} $3 == 1
    DeleteRegKey /ifempty SHCTX "${UNINSTALLS_KEY}"
  ${EndIf}
  ; The uninstaller runs from a copy of itself in a folder of its own in TEMP (~nsuN.tmp), so that
  ; it can delete Uninstall.exe and the install folder. NSIS marks the copy and that folder for
  ; deletion at the next restart, the folder first, which the restart cannot remove while the
  ; copy is still in it; marked again here, after the copy, it goes too. Run in place (_?=), the
  ; uninstaller has no such folder and leaves its own alone.
  ${GetFileName} "$EXEDIR" $2
  StrCpy $2 $2 4
  ${If} $2 == "~nsu"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
SectionEnd
