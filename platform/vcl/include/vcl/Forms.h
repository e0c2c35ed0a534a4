// Forms built from their stored forms and shown modally, and the Application object: the owner window of
// the library's dialogs, the title, exception display.
#pragma once

#include <string>

#include <winapi.h>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"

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

VCL_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
VCL_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp);
using TBorderIcons = TSet<TBorderIcon>;
VCL_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
         poDesktopCenter, poMainFormCenter, poOwnerFormCenter);

// A form: a top-level window owned by Application().Handle(), built from the stored forms of its classes
// (as TDataModule is), then OnCreate. A bsDialog form's window has WS_EX_DLGMODALFRAME; Enter (WM_COMMAND
// IDOK) clicks its Default button, Esc (IDCANCEL) its Cancel button, any other id closes it with that id as
// the modal result.
class TForm : public TControl {
  VCL_CLASS(TForm, TControl)
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  TFormBorderStyle BorderStyle = bsSizeable;
  TBorderIcons BorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition Position = poDesigned;
  int ClientWidth = 0;
  int ClientHeight = 0;
  const TNotifyEvent& OnCreate() const noexcept { return onCreate_; }
  void SetOnCreate(const TNotifyEvent& e) { onCreate_ = e; }

  int ModalResult() const noexcept { return modalResult_; }
  void SetModalResult(int result) noexcept { modalResult_ = result; }
  // Disables the thread's other enabled visible top-level windows, shows and activates the form and runs
  // the message loop until ModalResult is set (WM_QUIT: mrCancel, the quit is posted again), then enables
  // those windows again and hides the form. EInvalidOperation on a form already shown modally.
  int ShowModal();
  // The form's window with its controls' windows.
  void HandleNeeded();

  void AfterConstruction() override;
  bool WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void DefineProperties(TFiler& filer) override;
  static void DescribeClass(TClassBuilder<TForm>& c);

 protected:
  const char* WindowClass() const override;
  bool RegisteredClass() const override { return true; }
  DWORD WindowStyle() const override;
  DWORD WindowExStyle() const override;
  void CreateHandle(HWND parentWindow) override;

 private:
  TButton* FindButton(bool isDefault);
  TNotifyEvent onCreate_;
  int modalResult_ = 0;
  bool modal_ = false;
  int pixelsPerInch_ = 0, textHeight_ = 0;
};

}  // namespace vcl
