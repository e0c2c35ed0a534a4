// Message dialogs: MessageDlg with the dialog types and buttons, shown through MessageBoxA.
#pragma once

#include <string>

#include "vcl/System.h"

namespace vcl {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Modal results (the Windows dialog ids).
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

// A modal message box owned by Application().Handle(): caption "Warning", "Error", "Information",
// "Confirm" (mtCustom: the application title), the type's icon, the buttons mapped onto the nearest
// message-box button set ([mbOK] MB_OK, [mbOK, mbCancel] MB_OKCANCEL, [mbYes, mbNo] MB_YESNO,
// [mbYes, mbNo, mbCancel] MB_YESNOCANCEL, [mbAbort, mbRetry, mbIgnore] MB_ABORTRETRYIGNORE,
// [mbRetry, mbCancel] MB_RETRYCANCEL, anything else MB_OK). The help context is not shown.
// Returns the modal result of the button chosen.
int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

}  // namespace vcl
