// The Application object of the module.
#include "vcl/Forms.h"

namespace vcl {

// Holds the application object, created on the first call of Application, and passes exceptions to
// the assigned handler or else to a message box.
TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

void TApplication::HandleException(TObject* sender, Exception& e) {
  if (onException_.Assigned())
    onException_(sender, e);
  else
    ShowException(e);
}

void TApplication::ShowException(const Exception& e) {
  std::string text = e.Message();
  // A final letter or digit gets a period; a final '.', '!' or ')' does not.
  if (!text.empty() && text.back() > '.') text += '.';
  MessageBoxA(handle_, text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

TApplication& Application() {
  static TApplication application(nullptr);
  return application;
}

}  // namespace vcl
