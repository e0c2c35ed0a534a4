; The Quillpost setup program: installs QuillpostOE.dll for the current user (default, no administrator
; rights) or for all users (/ALLUSERS or the first page), registers it with regsvr32 (for the current user
; alone with /n /i:user, whose keys go to HKCU\Software\Classes) and adds the "Add or remove programs" entry. Built by scripts/package:
;   makensis -DQP_VERSION=1.2 -DQP_VERSION_NUMBERS=1.2.0.0 -DQP_DLL=QuillpostOE.dll -DQP_OUTFILE=x.exe QuillpostOE.nsi
; Uninstalling keeps the user's first-start marker (HKCU\Software\Zebworks\Quillpost for Outlook Express)
; so that a later install does not show the first-start about box again.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef QP_VERSION
  !error "QP_VERSION is not defined (pass -DQP_VERSION=1.2)"
!endif
!ifndef QP_VERSION_NUMBERS
  !define QP_VERSION_NUMBERS "${QP_VERSION}"
!endif
!ifndef QP_DLL
  !error "QP_DLL is not defined (pass -DQP_DLL=path to QuillpostOE.dll)"
!endif
!ifndef QP_OUTFILE
  !define QP_OUTFILE "QuillpostOE-Setup-${QP_VERSION}.exe"
!endif

!define PRODUCT "Quillpost for Outlook Express and Windows Mail"
!define PUBLISHER "Zebworks"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillpostOE"
; What the DLL registers; the installer only touches these itself where regsvr32 cannot do the work.
!define PLUGINS_KEY "Software\Nektra\OEAPI\Plugins"
!define PROGID "QuillpostOE.QuillpostOEClass"
!define PLUGIN_VALUE "Quillpost (${PROGID})"
!define CLSID "{82856651-DD6C-4B34-87DF-35143F8ACD67}"
!define LIBID "{64FA2B2C-FBFD-4139-A36E-DB9276C22903}"
!define IID "{10FE3AD9-CF10-4367-9282-446DE8609F69}"
; Exit codes besides NSIS's own (1 cancelled, 2 aborted).
!define EXIT_NEEDS_ADMIN 740
!define EXIT_OTHER_SCOPE 3
!define EXIT_REGSVR32 5

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "Quillpost"
Caption "Quillpost ${QP_VERSION} Setup"
OutFile "${QP_OUTFILE}"
; Left empty so that a /D= given on the command line is recognised in .onInit.
InstallDir ""
BrandingText "Quillpost ${QP_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${QP_VERSION_NUMBERS}"
VIAddVersionKey "ProductName" "Quillpost"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${QP_VERSION_NUMBERS}"
VIAddVersionKey "ProductVersion" "${QP_VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var AllUsers        ; 1: installed under Program Files and registered in HKLM
Var DirFromCommandLine
Var PreviousDir     ; the folder of an install found in the chosen scope: upgraded in place
Var RadioCurrentUser
Var RadioAllUsers
Var RegisterArgs    ; regsvr32's options for the scope: "/n /i:user" registers for the current user only

!define MUI_ABORTWARNING
Page custom ScopePage ScopePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; --- shared by installer and uninstaller -----------------------------------------------------------------

!macro IsAdmin un
Function ${un}IsAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro IsAdmin ""
!insertmacro IsAdmin "un."

!macro UseScope un
Function ${un}UseScope
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $RegisterArgs ""
  ${Else}
    SetShellVarContext current
    StrCpy $RegisterArgs "/n /i:user"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro UseScope ""
!insertmacro UseScope "un."

; --- installer ------------------------------------------------------------------------------------------

; Sets the scope from $AllUsers: the registry root, the previous install there, and the folder. An
; upgrade stays in the folder of the version it replaces, whatever /D= says.
Function ChooseScope
  Call UseScope
  ReadRegStr $PreviousDir SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $PreviousDir != ""
    StrCpy $INSTDIR $PreviousDir
  ${ElseIf} $DirFromCommandLine == 1
    Return
  ${ElseIf} $AllUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES\Quillpost"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Quillpost"
  ${EndIf}
FunctionEnd

; Leaves $0 empty when the chosen scope can be installed, otherwise the reason and $1 the exit code.
Function CheckScope
  StrCpy $0 ""
  ${If} $AllUsers == 1
    Call IsAdmin
    ${If} $0 == 0
      StrCpy $0 "Installing for all users needs administrator rights: run the setup as administrator."
      StrCpy $1 ${EXIT_NEEDS_ADMIN}
      Return
    ${EndIf}
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $3 "for you"
  ${Else}
    ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $3 "for all users"
  ${EndIf}
  StrCpy $0 ""
  ; Two installs would have the mail client load the plug-in twice.
  ${If} $2 != ""
    StrCpy $0 "Quillpost is already installed $3 in $2. Uninstall it first."
    StrCpy $1 ${EXIT_OTHER_SCOPE}
  ${EndIf}
FunctionEnd

Function .onInit
  ${If} $INSTDIR != ""
    StrCpy $DirFromCommandLine 1
  ${EndIf}
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${Else}
    ; Without a choice, an existing all-users install is the one to upgrade.
    ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $R2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R1 == ""
    ${AndIf} $R2 != ""
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  Call ChooseScope
  ${If} ${Silent}
    Call CheckScope
    ${If} $0 != ""
      SetErrorLevel $1
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ScopePage
  !insertmacro MUI_HEADER_TEXT "Choose Users" "Choose for whom Quillpost is installed."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 0 100% 12u "Only for &me (no administrator rights needed)"
  Pop $RadioCurrentUser
  ${NSD_CreateRadioButton} 0 20u 100% 12u "For &all users of this computer (needs administrator rights)"
  Pop $RadioAllUsers
  ${If} $AllUsers == 1
    ${NSD_Check} $RadioAllUsers
  ${Else}
    ${NSD_Check} $RadioCurrentUser
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ScopePageLeave
  ${NSD_GetState} $RadioAllUsers $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call CheckScope
  ${If} $0 != ""
    MessageBox MB_ICONSTOP|MB_OK $0
    Abort
  ${EndIf}
  Call ChooseScope
FunctionEnd

Function DirectoryPre
  ${If} $PreviousDir != ""
    Abort
  ${EndIf}
FunctionEnd

Section "Quillpost" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; The older version takes its own registration away before its file is replaced.
  ${If} ${FileExists} "$INSTDIR\QuillpostOE.dll"
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u $RegisterArgs "$INSTDIR\QuillpostOE.dll"'
  ${EndIf}
  File "/oname=QuillpostOE.dll" "${QP_DLL}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s $RegisterArgs "$INSTDIR\QuillpostOE.dll"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "regsvr32 could not register QuillpostOE.dll (exit code $0)."
    ${If} $PreviousDir == ""
      Delete "$INSTDIR\QuillpostOE.dll"
      Delete "$INSTDIR\uninstall.exe"
      RMDir "$INSTDIR"
    ${EndIf}
    SetErrorLevel ${EXIT_REGSVR32}
    Abort "Quillpost could not be registered."
  ${EndIf}
  ; The DLL lists the plug-in for the user who registers it; for all users the list entry moves to HKLM.
  ${If} $AllUsers == 1
    WriteRegStr HKLM "${PLUGINS_KEY}" "${PLUGIN_VALUE}" "${PROGID}"
    DeleteRegValue HKCU "${PLUGINS_KEY}" "${PLUGIN_VALUE}"
  ${EndIf}

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${QP_VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; --- uninstaller ----------------------------------------------------------------------------------------

Function un.onInit
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
    Call un.IsAdmin
    ${If} $0 == 0
      MessageBox MB_ICONSTOP|MB_OK "Quillpost is installed for all users: run the uninstaller as administrator." /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
      Quit
    ${EndIf}
  ${EndIf}
  Call un.UseScope
FunctionEnd

Section "Uninstall"
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s /u $RegisterArgs "$INSTDIR\QuillpostOE.dll"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    ; No class key may be left pointing at a file that is about to go.
    DetailPrint "regsvr32 could not unregister QuillpostOE.dll (exit code $0); removing its keys."
    ${If} $AllUsers == 1
      DeleteRegKey HKCR "CLSID\${CLSID}"
      DeleteRegKey HKCR "${PROGID}"
      DeleteRegKey HKCR "TypeLib\${LIBID}"
      DeleteRegKey HKCR "Interface\${IID}"
    ${Else}
      DeleteRegKey HKCU "Software\Classes\CLSID\${CLSID}"
      DeleteRegKey HKCU "Software\Classes\${PROGID}"
      DeleteRegKey HKCU "Software\Classes\TypeLib\${LIBID}"
      DeleteRegKey HKCU "Software\Classes\Interface\${IID}"
    ${EndIf}
    DeleteRegValue HKCU "${PLUGINS_KEY}" "${PLUGIN_VALUE}"
  ${EndIf}
  ${If} $AllUsers == 1
    DeleteRegValue HKLM "${PLUGINS_KEY}" "${PLUGIN_VALUE}"
  ${EndIf}
  ; A mail client still running holds the DLL: it goes at the next restart.
  Delete /REBOOTOK "$INSTDIR\QuillpostOE.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
