// MessageDlg through MessageBoxA, owned by the Application's window.
#include "vcl/Dialogs.h"

#include "vcl/Forms.h"

namespace vcl {

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/) {
  std::string caption;
  UINT flags = 0;
  switch (type) {
    case mtWarning:
      caption = "Warning";
      flags = MB_ICONWARNING;
      break;
    case mtError:
      caption = "Error";
      flags = MB_ICONERROR;
      break;
    case mtInformation:
      caption = "Information";
      flags = MB_ICONINFORMATION;
      break;
    case mtConfirmation:
      caption = "Confirm";
      flags = MB_ICONQUESTION;
      break;
    case mtCustom:
      // Custom messages take the application's title and no icon, so flags stays 0 here.
      caption = Application().Title();
      break;
  }
  // MessageBox is not given a Help button, so mbHelp is dropped before the sets are compared.
  // {mbYes, mbNo, mbHelp} thus becomes {mbYes, mbNo} and shows Yes and No. The comparison is
  // exact: a set that matches none of the listed ones gets a single OK button.
  const TMsgDlgButtons shown = buttons - TMsgDlgButtons{mbHelp};
  if (shown == TMsgDlgButtons{mbOK, mbCancel})
    flags |= MB_OKCANCEL;
  else if (shown == TMsgDlgButtons{mbYes, mbNo})
    flags |= MB_YESNO;
  else if (shown == TMsgDlgButtons{mbYes, mbNo, mbCancel})
    flags |= MB_YESNOCANCEL;
  else if (shown == TMsgDlgButtons{mbAbort, mbRetry, mbIgnore})
    flags |= MB_ABORTRETRYIGNORE;
  else if (shown == TMsgDlgButtons{mbRetry, mbCancel})
    flags |= MB_RETRYCANCEL;
  else
    flags |= MB_OK;
  // The dialog ids are the modal results.
  return MessageBoxA(Application().Handle(), message.c_str(), caption.c_str(), flags);
}

}  // namespace vcl
