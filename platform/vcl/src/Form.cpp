// TForm: built from its stored forms, its top-level window with the controls' windows, the modal loop.
#include <vector>

#include "ControlWindows.h"
#include "vcl/DataModule.h"
#include "vcl/Events.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"

namespace vcl {

TForm::TForm(TComponent* owner) : TControl(owner) {
  visible_ = false;
}

TForm::~TForm() {
  // The window must go first, because a window class cannot be unregistered while one of its
  // windows exists.
  DestroyHandle();
  detail::UnregisterControlClasses();
}

void TForm::DescribeClass(TClassBuilder<TForm>& c) {
  c.Property("BorderStyle", &TForm::BorderStyle).Default(bsSizeable);
  c.Property("BorderIcons", &TForm::BorderIcons).Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  c.Property("Position", &TForm::Position).Default(poDesigned);
  c.Property("ClientWidth", &TForm::ClientWidth).Default(0);
  c.Property("ClientHeight", &TForm::ClientHeight).Default(0);
  c.Property("OnCreate", &TForm::onCreate_);
}

// Kept so that a form read and written again keeps them.
void TForm::DefineProperties(TFiler& filer) {
  TControl::DefineProperties(filer);
  DefineIntegerProperty(filer, "PixelsPerInch", pixelsPerInch_);
  DefineIntegerProperty(filer, "TextHeight", textHeight_);
}

void TForm::AfterConstruction() {
  TControl::AfterConstruction();
  // This runs after construction because ClassType must already give the final class. A plain
  // TForm has no stored form to read, and in the designer the form is not loaded here; a derived
  // class without one is an error.
  if (&ClassType() != &TForm::StaticClass() && !ComponentState().Contains(csDesigning)) {
    if (!InitInheritedComponent(*this, TForm::StaticClass()))
      throw EResNotFound("Resource " + UpperCase(ClassName()) + " not found");
  }
  // OnCreate comes after loading, since the handler itself is a stored property and may use the
  // loaded components.
  FireEvent(
      onCreate_, [this](Exception& e) { Application().HandleException(this, e); }, this);
}

const char* TForm::WindowClass() const {
  return ClassName().c_str();
}

DWORD TForm::WindowStyle() const {
  DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  if (BorderIcons.Contains(biSystemMenu)) style |= WS_SYSMENU;
  if (BorderStyle == bsSizeable) style |= WS_THICKFRAME;
  // Dialogs get neither button, whatever BorderIcons says. A bsDialog form with the default icons
  // has a caption and system menu; a bsSizeable one also gets the sizing frame and both buttons.
  if (BorderStyle != bsDialog && BorderIcons.Contains(biMinimize)) style |= WS_MINIMIZEBOX;
  if (BorderStyle != bsDialog && BorderIcons.Contains(biMaximize)) style |= WS_MAXIMIZEBOX;
  return style;
}

DWORD TForm::WindowExStyle() const {
  return BorderStyle == bsDialog ? WS_EX_DLGMODALFRAME : 0;
}

// The parent argument is ignored: a form is a top-level window owned by the application's window.
void TForm::CreateHandle(HWND) {
  if (handle_) return;
  detail::RegisterControlClass(WindowClass());
  // A client size of 0 counts as not set, and Width or Height is used instead. TopLevelRect then
  // works out the outer rectangle from the result.
  const int width = ClientWidth ? ClientWidth : width_;
  const int height = ClientHeight ? ClientHeight : height_;
  const RECT r = detail::TopLevelRect(WindowStyle(), WindowExStyle(), width, height,
                                      Position == poScreenCenter || Position == poDesktopCenter);
  handle_ =
      CreateWindowExA(WindowExStyle(), WindowClass(), caption_.c_str(), WindowStyle(), r.left, r.top,
                      r.right - r.left, r.bottom - r.top, Application().Handle(), nullptr, nullptr, this);
  if (!handle_) throw EInvalidOperation("Error creating window of " + Name() + " (" + ClassName() + ")");
  detail::ApplyFont(*this, fontHandle_);
  CreateChildHandles();
}

void TForm::HandleNeeded() {
  CreateHandle(nullptr);
}

// Searches the components the form owns, not the tree of parents. The first match in component
// order wins; null means there is none.
TButton* TForm::FindButton(bool isDefault) {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* button = dynamic_cast<TButton*>(Components(i));
        button && (isDefault ? button->Default : button->Cancel))
      return button;
  return nullptr;
}

bool TForm::WndProc(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Clicks from known child windows have already gone to their Notify. An IDOK or IDCANCEL
      // that gets here clicks the matching button, whose ModalResult may be 0 and leave the form
      // open. Without such a button the id itself becomes the result.
      if (id == IDOK || id == IDCANCEL) {
        if (TButton* button = FindButton(id == IDOK))
          button->Click();
        else
          modalResult_ = id;
      } else if (id > 0) {
        modalResult_ = id;
      }
      result = 0;
      return true;
    }
    case WM_CLOSE:
      // Closing a modal form ends its loop; the window stays until the form goes.
      if (modal_) {
        modalResult_ = mrCancel;
        result = 0;
        // Reporting the message as handled keeps the default procedure from destroying the window
        // while the loop still runs.
        return true;
      }
      return false;
    default:
      return false;
  }
}

int TForm::ShowModal() {
  if (modal_) throw EInvalidOperation("Cannot make a visible window modal");
  // The window must exist before the search below, which leaves it out by its handle.
  HandleNeeded();
  // The thread's other windows take no input while the form is up.
  std::vector<HWND> disabled;
  const DWORD thread = GetCurrentThreadId();
  for (HWND w = FindWindowExA(nullptr, nullptr, nullptr, nullptr); w;
       w = FindWindowExA(nullptr, w, nullptr, nullptr)) {
    // Windows that are already disabled are not collected, so they are not enabled again
    // afterwards. With one modal form above another, the inner one gives back just what it took.
    if (w != handle_ && GetWindowThreadProcessId(w, nullptr) == thread && IsWindowVisible(w) &&
        IsWindowEnabled(w))
      disabled.push_back(w);
  }
  for (HWND w : disabled) EnableWindow(w, FALSE);
  modal_ = true;
  // Clears the result of an earlier showing, which would otherwise end the loop at once.
  modalResult_ = mrNone;
  struct Restore {
    TForm& form;
    std::vector<HWND>& windows;
    // Runs on return and also when a handler throws. The other windows are enabled before this one
    // is hidden, so that Windows can activate one of them instead of a window of another program.
    // Some may have been destroyed meanwhile, hence IsWindow.
    ~Restore() {
      for (HWND w : windows)
        if (IsWindow(w)) EnableWindow(w, TRUE);
      if (form.handle_) ShowWindow(form.handle_, SW_HIDE);
      form.modal_ = false;
    }
  } restore{*this, disabled};
  ShowWindow(handle_, SW_SHOW);
  MSG msg;
  // The result is tested after each message, so a handler ends the loop by setting it.
  while (modalResult_ == mrNone) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT was meant for the whole thread. It is posted again so that the outer message loop
      // ends too, after this form closes as cancelled.
      PostQuitMessage(static_cast<int>(msg.wParam));
      modalResult_ = mrCancel;
    } else if (got == -1) {
      // GetMessage returns -1 on an error; leaving the loop avoids dispatching an invalid message
      // and spinning forever.
      modalResult_ = mrCancel;
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return modalResult_;
}

}  // namespace vcl
