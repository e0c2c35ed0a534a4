// Controls: the parent tree, the windows made with the form's window, and the few kinds the dialogs use.
#include "vcl/Controls.h"

#include <algorithm>
#include <map>
#include <set>

#include <qp/com/server.h>

#include "ControlWindows.h"
#include "vcl/Events.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {
namespace {

// Maps each live window to its control. ControlWindowProc and FromHandle look controls up here, so
// an entry must be gone before its control is.
std::map<HWND, TControl*>& Handles() {
  static std::map<HWND, TControl*> handles;
  return handles;
}
// Names of the window classes this module registered itself, kept so that UnregisterControlClasses
// knows what to remove.
std::set<std::string>& RegisteredClasses() {
  static std::set<std::string> names;
  return names;
}

bool IsWebAddress(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

bool ShellOpenURL(HWND owner, const std::string& url) {
  // ShellExecute also opens files and starts programs, so anything that is not an http or https
  // address is refused first.
  if (!IsWebAddress(url)) return false;
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", url.c_str(), nullptr, nullptr, SW_RESTORE));
  // ShellExecute reports success as a value above 32; smaller values are error codes.
  return result > 32;
}

namespace detail {

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages arrive before CreateWindowEx returns, so the control is taken from the creation
  // parameter and entered at the first chance.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    Handles()[hwnd] = static_cast<TControl*>(create->lpCreateParams);
  }
  auto it = Handles().find(hwnd);
  TControl* control = it == Handles().end() ? nullptr : it->second;
  // WM_NCDESTROY is the last message of a window. The entry goes now because Windows may reuse the
  // handle, while the control found above still gets to see this message.
  if (message == WM_NCDESTROY) Handles().erase(hwnd);
  if (!control) return DefWindowProcA(hwnd, message, wParam, lParam);
  // A nonzero lParam is the window of the child that sends the notification. It goes to that
  // child's Notify and stops here, so the parent's WndProc sees just the commands that no known
  // child window sent.
  if (message == WM_COMMAND && lParam) {
    if (TControl* child = TControl::FromHandle(reinterpret_cast<HWND>(lParam)); child && child != control) {
      child->Notify(HIWORD(wParam));
      return 0;
    }
  }
  LRESULT result = 0;
  // The control comes first, then the platform drawing, then Windows; the first to handle the
  // message decides the result.
  if (control->WndProc(message, wParam, lParam, result)) return result;
  if (PlatformMessage(*control, message, wParam, lParam, result)) return result;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterControlClass(const char* name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ControlWindowProc;
  wc.hInstance = nullptr;
  wc.lpszClassName = name;
#ifdef _WIN32
  // The class belongs to this module rather than to the host program, and UnregisterClass needs
  // the same module handle to find it.
  wc.hInstance = qp::com::ThisModule();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
#endif
  // Already registered (by an earlier window) is fine.
  if (RegisterClassA(&wc)) RegisteredClasses().insert(name);
}

void UnregisterControlClasses() {
  for (auto it = RegisteredClasses().begin(); it != RegisteredClasses().end();) {
#ifdef _WIN32
    const BOOL gone = UnregisterClassA(it->c_str(), qp::com::ThisModule());
#else
    const BOOL gone = UnregisterClassA(it->c_str(), nullptr);
#endif
    // A class that still has windows cannot be unregistered. Its name stays in the set for a later
    // call, and erase returns the next position so the loop can go on.
    it = gone ? RegisteredClasses().erase(it) : std::next(it);
  }
}

}  // namespace detail

// TFont ------------------------------------------------------------------------------------------------

void TFont::Assign(const TPersistent* source) {
  if (const auto* font = dynamic_cast<const TFont*>(source)) {
    Name = font->Name;
    Height = font->Height;
    Style = font->Style;
    Color = font->Color;
    return;
  }
  // A source of another type is left to the base class.
  TPersistent::Assign(source);
}

void TFont::DescribeClass(TClassBuilder<TFont>& c) {
  c.Property("Color", &TFont::Color).Default(0);
  c.Property("Height", &TFont::Height).Default(-11);
  c.Property("Name", &TFont::Name);
  c.Property("Style", &TFont::Style).Default(TFontStyles{});
}

// TControl ---------------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // The window goes while the tree is still whole, since DestroyHandle walks the children to clear
  // their handles.
  DestroyHandle();
  // Children are not deleted with their parent. They lose the link, because a child destroyed
  // later would otherwise reach into this control's list.
  for (TControl* child : controls_) child->parent_ = nullptr;
  controls_.clear();
  if (parent_) SetParent(nullptr);
}

void TControl::DescribeClass(TClassBuilder<TControl>& c) {
  c.Property("Left", &TControl::left_).Default(0);
  c.Property("Top", &TControl::top_).Default(0);
  c.Property("Width", &TControl::width_).Default(0);
  c.Property("Height", &TControl::height_).Default(0);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Visible", &TControl::visible_).Default(true);
  c.Property("Color", &TControl::color_).NoDefault();
  c.Property("Font", &TControl::font_);
  c.Property("ParentFont", &TControl::parentFont_).Default(true);
  c.Property("ParentColor", &TControl::parentColor_).Default(false);
}

void TControl::DefineProperties(TFiler& filer) {
  TPersistent::DefineProperties(filer);
}

void TControl::SetParent(TControl* parent) {
  if (parent == parent_) return;
  // Walks up from the new parent before anything changes. If A holds B, making B the parent of A
  // goes from B to A, meets this control and throws with the tree intact.
  for (TControl* p = parent; p; p = p->parent_)
    if (p == this) throw EInvalidOperation("A control cannot have itself or its own control as its parent");
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The window is a child of the old parent's window, so it cannot be kept.
    DestroyHandle();
  }
  parent_ = parent;
  if (parent_) {
    parent_->controls_.push_back(this);
    // With a parent that already has a window, this one is made at once; otherwise it is made
    // along with the parent's.
    if (parent_->handle_) CreateHandle(parent_->handle_);
  }
}

void TControl::SetParentComponent(TComponent* parent) {
  // A parent that is not a control becomes null and leaves this control without one.
  SetParent(dynamic_cast<TControl*>(parent));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::SetCaption(const std::string& caption) {
  caption_ = caption;
  // Without a window the text is just stored, and CreateHandle passes it on later.
  if (handle_) SetWindowTextA(handle_, caption_.c_str());
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  // A control without a parent, such as a top-level form, just records the flag here. SW_SHOWNA
  // shows the window without activating it.
  if (handle_ && parent_) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

// Climbs while ParentFont is set and there is a parent. A label and its panel that both have it
// set on a form get the form's font. The reference belongs to the control where the climb ends.
const TFont& TControl::EffectiveFont() const {
  const TControl* c = this;
  while (c->parentFont_ && c->parent_) c = c->parent_;
  return *c->font_;
}

TControl* TControl::FromHandle(HWND window) {
  auto it = Handles().find(window);
  return it == Handles().end() ? nullptr : it->second;
}

void TControl::Notify(WORD) {}

bool TControl::WndProc(UINT, WPARAM, LPARAM, LRESULT&) {
  // False means not handled, and ControlWindowProc goes on to the platform code and the default.
  return false;
}

void TControl::CreateHandle(HWND parentWindow) {
  if (handle_) return;
  if (RegisteredClass()) detail::RegisterControlClass(WindowClass());
  DWORD style = WindowStyle() | (visible_ ? WS_VISIBLE : 0);
#ifdef _WIN32
  HINSTANCE instance = qp::com::ThisModule();
#else
  HINSTANCE instance = nullptr;
#endif
  // For a child window the menu argument carries the control id, which buttons use for IDOK and
  // IDCANCEL. The last argument hands the control to WM_NCCREATE.
  handle_ = CreateWindowExA(WindowExStyle(), WindowClass(), caption_.c_str(), style, left_, top_, width_,
                            height_, parentWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId())),
                            instance, this);
  if (!handle_) throw EInvalidOperation("Error creating window of " + Name() + " (" + ClassName() + ")");
  // Windows of system classes do not pass through ControlWindowProc at creation, so their entry is
  // made here; for our own classes it repeats the same value.
  Handles()[handle_] = this;
  detail::ApplyFont(*this, fontHandle_);
  // The children come last because they need this window as their parent.
  CreateChildHandles();
}

void TControl::CreateChildHandles() {
  for (TControl* child : controls_) child->CreateHandle(handle_);
}

// Clears the handles of a whole subtree without destroying windows: Windows destroys child windows
// together with the parent's.
void TControl::ForgetHandles() {
  for (TControl* child : controls_) child->ForgetHandles();
  if (handle_) Handles().erase(handle_);
  handle_ = nullptr;
  detail::ReleaseFont(fontHandle_);
}

void TControl::DestroyHandle() {
  if (!handle_) return;
  HWND window = handle_;
  for (TControl* child : controls_) child->ForgetHandles();
  // The entry and the handle are cleared before DestroyWindow, so messages sent during destruction
  // no longer reach the control and a nested call returns at once.
  Handles().erase(window);
  handle_ = nullptr;
  DestroyWindow(window);
  // The font is freed after the window that was using it is gone.
  detail::ReleaseFont(fontHandle_);
}

// The kinds ---------------------------------------------------------------------------------------------

TPanel::TPanel(TComponent* owner) : TControl(owner) {}

void TPanel::DescribeClass(TClassBuilder<TPanel>&) {}

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

void TLabel::DescribeClass(TClassBuilder<TLabel>& c) {
  c.Property("Alignment", &TLabel::Alignment).Default(taLeftJustify);
  c.Property("Layout", &TLabel::Layout).Default(tlTop);
  c.Property("WordWrap", &TLabel::WordWrap).Default(false);
  c.Property("Transparent", &TLabel::Transparent).Default(true);
}

DWORD TLabel::WindowStyle() const {
  DWORD style = WS_CHILD;
  if (Alignment == taCenter) style |= SS_CENTER;
  if (Alignment == taRightJustify) style |= SS_RIGHT;
  return style;
}

TLinkLabel::TLinkLabel(TComponent* owner) : TLabel(owner) {}

void TLinkLabel::DescribeClass(TClassBuilder<TLinkLabel>& c) {
  c.Property("URL", &TLinkLabel::URL, &TLinkLabel::SetURL);
}

void TLinkLabel::Click() {
  ShellOpenURL(Application().Handle(), url_);
}

void TLinkLabel::Notify(WORD code) {
  if (code == STN_CLICKED) Click();
}

THTMLLabel::THTMLLabel(TComponent* owner) : TControl(owner) {}

void THTMLLabel::DescribeClass(TClassBuilder<THTMLLabel>& c) {
  c.Property("OnLinkClick", &THTMLLabel::onLinkClick_);
}

void THTMLLabel::SetCaption(const std::string& caption) {
  // Parsed before the caption is stored, so a parser that throws leaves the old caption in place.
  document_ = html::Parse(caption);
  TControl::SetCaption(caption);
}

void THTMLLabel::ClickLink(size_t index) {
  if (index >= document_.links.size()) return;
  // The address is copied because the handler may set a new caption, which replaces the document
  // and its links.
  const std::string href = document_.links[index].href;
  if (onLinkClick_.Assigned()) onLinkClick_(this, href);
}

bool THTMLLabel::WndProc(UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

TButton::TButton(TComponent* owner) : TControl(owner) {}

void TButton::DescribeClass(TClassBuilder<TButton>& c) {
  c.Property("Default", &TButton::Default).Default(false);
  c.Property("Cancel", &TButton::Cancel).Default(false);
  c.Property("ModalResult", &TButton::ModalResult).Default(0);
  c.Property("OnClick", &TButton::onClick_);
}

DWORD TButton::WindowStyle() const {
  return WS_CHILD | WS_TABSTOP | (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

// Enter and Esc reach a dialog as WM_COMMAND IDOK / IDCANCEL: the default and cancel buttons carry those ids.
int TButton::ControlId() const {
  // Default wins when both are set. Other buttons have id 0 and are recognised by their window in
  // WM_COMMAND.
  return Default ? IDOK : Cancel ? IDCANCEL : 0;
}

void TButton::Click() {
  // The handler runs before ModalResult is read, so it can set it to 0 to keep the form open or to
  // another value to close it. It must not delete the button, which is still used afterwards.
  if (onClick_.Assigned()) onClick_(this);
  if (ModalResult == 0) return;
  // The search does not stop at the first form: every form among the ancestors gets the result.
  for (TControl* c = this; c; c = c->Parent())
    if (auto* form = dynamic_cast<TForm*>(c)) form->SetModalResult(ModalResult);
}

void TButton::Notify(WORD code) {
  if (code == BN_CLICKED) Click();
}

TImage::TImage(TComponent* owner) : TControl(owner) {}

void TImage::DescribeClass(TClassBuilder<TImage>& c) {
  c.Property("Stretch", &TImage::Stretch).Default(false);
}

bool TImage::WndProc(UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

}  // namespace vcl
