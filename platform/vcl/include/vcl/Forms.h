// The Application object: the owner window of the library's dialogs, the title, exception display.
#pragma once

#include <string>

#include <winapi.h>

#include "vcl/Classes.h"

namespace vcl {

class TApplication : public TComponent {
  VCL_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);

  HWND Handle() const noexcept { return handle_; }
  void SetHandle(HWND handle) noexcept { handle_ = handle; }
  const std::string& Title() const noexcept { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  using TExceptionEvent = TMethodPtr<void(TObject* Sender, Exception& E)>;
  const TExceptionEvent& OnException() const noexcept { return onException_; }
  void SetOnException(const TExceptionEvent& e) { onException_ = e; }

  // OnException when assigned, otherwise ShowException.
  void HandleException(TObject* sender, Exception& e);
  // A message box owned by Handle(): the message (with a final '.' added when it has none), caption
  // Title(), an OK button and the error icon.
  void ShowException(const Exception& e);

 private:
  HWND handle_ = nullptr;
  std::string title_;
  TExceptionEvent onException_;
};

// The one application object of the module.
TApplication& Application();

}  // namespace vcl
