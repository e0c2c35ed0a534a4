// Controls of a form: a window per control (created with the form's window), its bounds, caption and font;
// the panel, label, link label, HTML label, push button and stretched picture the library's dialogs use.
#pragma once

#include <winapi.h>

#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/HtmlText.h"
#include "vcl/SysUtils.h"

namespace vcl {

VCL_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
using TFontStyles = TSet<TFontStyle>;
VCL_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter);
VCL_ENUM(TTextLayout, tlTop, tlCenter, tlBottom);

class TFont : public TPersistent {
  VCL_CLASS(TFont, TPersistent)
 public:
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: the character height in pixels
  TFontStyles Style;
  int Color = 0;
  void Assign(const TPersistent* source) override;
  static void DescribeClass(TClassBuilder<TFont>& c);
};

// Hands an http or https address to the shell's "open" verb (show command SW_RESTORE); anything else is
// refused (false) and never reaches the shell.
bool ShellOpenURL(HWND owner, const std::string& url);

// A control: a component with a parent control, bounds, a caption and a font. Its window exists while its
// form's window does; setting the caption updates it.
class TControl : public TComponent {
  VCL_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TControl* Parent() const noexcept { return parent_; }
  void SetParent(TControl* parent);
  void SetParentComponent(TComponent* parent) override;
  const std::vector<TControl*>& Controls() const noexcept { return controls_; }

  int Left() const noexcept { return left_; }
  int Top() const noexcept { return top_; }
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  void SetBounds(int left, int top, int width, int height);
  const std::string& Caption() const noexcept { return caption_; }
  virtual void SetCaption(const std::string& caption);
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool visible);
  int Color() const noexcept { return color_; }
  TFont& Font() noexcept { return *font_; }
  // The font in effect: the parent's while ParentFont.
  const TFont& EffectiveFont() const;

  HWND Handle() const noexcept { return handle_; }
  bool HandleAllocated() const noexcept { return handle_ != nullptr; }
  // The control behind a window of ours, or nullptr.
  static TControl* FromHandle(HWND window);

  // What the window's notification (WM_COMMAND code from the control's window) means for this control.
  virtual void Notify(WORD code);
  // A message for a window of a class of ours; false leaves it to DefWindowProc.
  virtual bool WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // Left and Top are the control's bounds here, not a design position.
  void DefineProperties(TFiler& filer) override;
  static void DescribeClass(TClassBuilder<TControl>& c);

 protected:
  // The window class and styles; a class of ours (RegisteredClass) gets WndProc.
  virtual const char* WindowClass() const = 0;
  virtual bool RegisteredClass() const { return false; }
  virtual DWORD WindowStyle() const { return WS_CHILD; }
  virtual DWORD WindowExStyle() const { return 0; }
  virtual int ControlId() const { return 0; }
  // Creates the window (and its children's) inside `parentWindow`; DestroyHandle takes them away.
  virtual void CreateHandle(HWND parentWindow);
  void DestroyHandle();
  void CreateChildHandles();
  void ForgetHandles();  // the windows went with an ancestor's

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string caption_;
  bool visible_ = true;
  int color_ = 0x0F | static_cast<int>(0x80000000);  // clBtnFace
  bool parentFont_ = true;
  bool parentColor_ = false;
  std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
  HWND handle_ = nullptr;
  HANDLE fontHandle_ = nullptr;  // the font given to the window (win32)

 private:
  friend class TForm;
  TControl* parent_ = nullptr;
  std::vector<TControl*> controls_;
};

class TPanel : public TControl {
  VCL_CLASS(TPanel, TControl)
 public:
  explicit TPanel(TComponent* owner);
  static void DescribeClass(TClassBuilder<TPanel>& c);

 protected:
  const char* WindowClass() const override { return "TPanel"; }
  bool RegisteredClass() const override { return true; }
  DWORD WindowStyle() const override { return WS_CHILD | WS_CLIPCHILDREN; }
};

class TLabel : public TControl {
  VCL_CLASS(TLabel, TControl)
 public:
  explicit TLabel(TComponent* owner);
  TAlignment Alignment = taLeftJustify;
  TTextLayout Layout = tlTop;
  bool WordWrap = false;
  bool Transparent = true;
  static void DescribeClass(TClassBuilder<TLabel>& c);

 protected:
  const char* WindowClass() const override { return "Static"; }
  DWORD WindowStyle() const override;
};

// A label that opens its address with the shell's "open" verb when clicked (only http and https
// addresses are handed to the shell).
class TLinkLabel : public TLabel {
  VCL_CLASS(TLinkLabel, TLabel)
 public:
  explicit TLinkLabel(TComponent* owner);
  const std::string& URL() const noexcept { return url_; }
  void SetURL(std::string url) { url_ = std::move(url); }
  void Click();
  void Notify(WORD code) override;
  static void DescribeClass(TClassBuilder<TLinkLabel>& c);

 protected:
  DWORD WindowStyle() const override { return TLabel::WindowStyle() | SS_NOTIFY; }

 private:
  std::string url_;
};

// A label that shows its caption as HTML (vcl/HtmlText.h) and reports a click on a link.
class THTMLLabel : public TControl {
  VCL_CLASS(THTMLLabel, TControl)
 public:
  explicit THTMLLabel(TComponent* owner);
  using TLinkClickEvent = TMethodPtr<void(TObject* Sender, std::string HRef)>;
  const TLinkClickEvent& OnLinkClick() const noexcept { return onLinkClick_; }
  void SetOnLinkClick(const TLinkClickEvent& e) { onLinkClick_ = e; }
  void SetCaption(const std::string& caption) override;
  const html::Document& Document() const noexcept { return document_; }
  // A click on link `index` (of Document().links): OnLinkClick with its target.
  void ClickLink(size_t index);
  bool WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  static void DescribeClass(TClassBuilder<THTMLLabel>& c);

 protected:
  const char* WindowClass() const override { return "THTMLLabel"; }
  bool RegisteredClass() const override { return true; }

 private:
  html::Document document_;
  TLinkClickEvent onLinkClick_;
};

class TButton : public TControl {
  VCL_CLASS(TButton, TControl)
 public:
  explicit TButton(TComponent* owner);
  bool Default = false;  // Enter (IDOK) clicks it
  bool Cancel = false;   // Esc (IDCANCEL) clicks it
  int ModalResult = 0;   // set on the form when clicked
  const TNotifyEvent& OnClick() const noexcept { return onClick_; }
  void SetOnClick(const TNotifyEvent& e) { onClick_ = e; }
  void Click();
  void Notify(WORD code) override;
  static void DescribeClass(TClassBuilder<TButton>& c);

 protected:
  const char* WindowClass() const override { return "Button"; }
  DWORD WindowStyle() const override;
  int ControlId() const override;

 private:
  TNotifyEvent onClick_;
};

// A picture drawn over the control's whole area, stretched.
class TImage : public TControl {
  VCL_CLASS(TImage, TControl)
 public:
  explicit TImage(TComponent* owner);
  bool Stretch = false;
  TBitmap& Picture() noexcept { return picture_; }
  bool WndProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  static void DescribeClass(TClassBuilder<TImage>& c);

 protected:
  const char* WindowClass() const override { return "TImage"; }
  bool RegisteredClass() const override { return true; }

 private:
  TBitmap picture_;
};

}  // namespace vcl
