// Command bar controls and their collections: the menu items and toolbar buttons that an add-in module's
// toolbars and menu bars place into the host, each with its live host objects once built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "oeapi/zebOEIntf.h"
#include "qp/com/com_ptr.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace zeb {

class TzebOECOMAddInModule;
class TzebOEApplication;
class TzebOECustomControlCollection;
class TzebOEMenuItemCollection;
class TzebOEToolbarButtonCollection;

VCL_ENUM(TzebOEMenuItemStyle, misButton, misCheckedButton);
VCL_ENUM(TzebOEButtonStyle, bsButton, bsCheckedButton, bsButtonPopup, bsSplitButtonPopup);

// The platform's "default colour" marker: take the transparent colour from the image itself.
inline constexpr int32_t kDefaultColor = 0x20000000;

// One entry the add-in places into the host. Property writes go to the live host object once there is one;
// the host's clicks come back to OnClick.
class TzebOECustomControl : public vcl::TCollectionItem {
  VCL_CLASS(TzebOECustomControl, vcl::TCollectionItem)
 public:
  ~TzebOECustomControl() override;

  int32_t ControlID() const noexcept { return controlId_; }
  int32_t SeparatorID() const noexcept { return separatorId_; }
  int32_t ControlID2() const noexcept { return controlId2_; }
  int32_t SeparatorID2() const noexcept { return separatorId2_; }
  // Host identifiers are the host's; a per-window copy takes its template's.
  void SetControlID(int32_t id) noexcept { controlId_ = id; }
  void SetSeparatorID(int32_t id) noexcept { separatorId_ = id; }
  void SetControlID2(int32_t id) noexcept { controlId2_ = id; }
  void SetSeparatorID2(int32_t id) noexcept { separatorId2_ = id; }

  TzebOECOMAddInModule* Module() const noexcept { return module_; }
  void SetModule(TzebOECOMAddInModule* module) noexcept { module_ = module; }
  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  void SetOEApplication(TzebOEApplication* application) noexcept { oeApplication_ = application; }
  bool InClick() const noexcept { return inClick_; }

  bool BeginGroup() const noexcept { return beginGroup_; }
  void SetBeginGroup(bool value);
  const std::u16string& Caption() const noexcept { return caption_; }
  void SetCaption(const std::u16string& value);
  // The host's state when there is a live object (which updates the stored one), else the stored one.
  bool Checked();
  // Ignored on a control whose style is not a checked one, except while the form loads.
  void SetChecked(bool value);
  const std::string& ControlTag() const noexcept { return controlTag_; }
  // An empty tag is never stored; a designer may refuse the change.
  void SetControlTag(const std::string& value);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool value);
  int32_t Tag() const noexcept { return tag_; }
  void SetTag(int32_t value) noexcept { tag_ = value; }
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool value);
  const vcl::TNotifyEvent& OnClick() const noexcept { return onClick_; }
  void SetOnClick(const vcl::TNotifyEvent& e) noexcept { onClick_ = e; }

  // Runs OnClick once at a time: a click during OnClick is dropped, an Exception goes to the module.
  void DoClick(vcl::TObject* Sender = nullptr);
  // A click on a message window's instance of this template; reaches that window's copy once copies bind.
  void DoMsgWndClick(vcl::TObject* Sender, int msgWndId);

  // The toolbar or menu bar that holds this control, however deep (nullptr while it is in no component).
  vcl::TComponent* OwningComponent() const;
  // The collection of sub-controls (sub-menu or drop-down).
  virtual TzebOECustomControlCollection* SubControls() const = 0;

  // Binds a per-window copy to its window's instance; nothing for any other control.
  virtual void ConnectMsgWnd() {}
  // Removes the control's host objects, then frees the control.
  virtual void Delete() = 0;
  virtual void FetchChecked(bool& value) = 0;
  virtual void PutBeginGroup(bool value) = 0;
  virtual void PutCaption(const std::u16string& value) = 0;
  virtual void PutChecked(bool value) = 0;
  virtual void PutEnabled(bool value) = 0;
  virtual void PutVisible(bool value) = 0;

  // Caption is stored last, read straight into the field.
  void DefineProperties(vcl::TFiler& filer) override;
  static void DescribeClass(vcl::TClassBuilder<TzebOECustomControl>& c);

 protected:
  explicit TzebOECustomControl(vcl::TCollection* collection);
  // The fields a per-window copy takes from its template.
  void CopyFrom(const TzebOECustomControl& source);
  virtual bool HasCheckedStyle() const = 0;
  // The caption a new control gets: its class name without the T, then its 1-based position.
  void SetDefaultCaption(const vcl::TClassInfo& cls);
  bool OwnerIn(vcl::TComponentStateFlag flag) const;
  // Raises EInvalidOperation when the collection holds another class of control; returns it.
  static vcl::TCollection* RequireItemClass(vcl::TCollection* collection, const vcl::TClassInfo& itemClass);

 protected:
  // The last state sent to or read from the host, without asking the host.
  bool CheckedValue() const noexcept { return checked_; }

 private:
  int32_t controlId_ = -1;
  int32_t separatorId_ = -1;
  int32_t controlId2_ = -1;
  int32_t separatorId2_ = -1;
  TzebOECOMAddInModule* module_ = nullptr;
  TzebOEApplication* oeApplication_ = nullptr;
  bool inClick_ = false;
  bool beginGroup_ = false;
  std::u16string caption_;
  bool checked_ = false;
  std::string controlTag_;
  bool enabled_ = true;
  int32_t tag_ = 0;
  bool visible_ = true;
  vcl::TNotifyEvent onClick_;
};

class TzebOEMenuItem : public TzebOECustomControl {
  VCL_CLASS(TzebOEMenuItem, TzebOECustomControl)
 public:
  explicit TzebOEMenuItem(vcl::TCollection* collection);
  ~TzebOEMenuItem() override;
  // A per-window copy of source (sub-items copied in order) at the end of collection; no host objects.
  static TzebOEMenuItem* CreateCopy(TzebOEMenuItemCollection* collection, const TzebOEMenuItem& source);

  int32_t Before() const noexcept { return before_; }
  void SetBefore(int32_t value) noexcept { before_ = value; }
  TzebOEMenuItemStyle Style() const noexcept { return style_; }
  void SetStyle(TzebOEMenuItemStyle value) noexcept { style_ = value; }
  TzebOEMenuItemCollection* Controls() const noexcept { return controls_.get(); }
  TzebOECustomControlCollection* SubControls() const override;

  oeapi::TOEMenuItem* HostItem() const noexcept { return hostItem_.get(); }
  oeapi::IOEMenuItem* HostSeparator() const noexcept { return hostSeparator_.get(); }
  oeapi::TOEMenuItem* HostItem2() const noexcept { return hostItem2_.get(); }
  oeapi::IOEMenuItem* HostSeparator2() const noexcept { return hostSeparator2_.get(); }

  // The item's separator, made just before the item: in a host top-level menu (at Before - 1 when Before
  // is above 0, else at the end) or at the end of a parent item's sub-menu.
  void PlaceSeparator(oeapi::HostMenu* menu);
  void PlaceSeparator(oeapi::IOEMenuItem* parent);
  // Attaches a host item just made for this control (the first pair, or the second when the first is in
  // use) and sends the control's state to it; nothing for nullptr.
  void ConnectItem(oeapi::IOEMenuItem* item);
  // A copy in a message window's own menu bar attaches that window's instance of its template item.
  void ConnectMsgWnd() override;

  void Delete() override;
  void FetchChecked(bool& value) override;
  void PutBeginGroup(bool value) override;
  void PutCaption(const std::u16string& value) override;
  void PutChecked(bool value) override;
  void PutEnabled(bool value) override;
  void PutVisible(bool value) override;

  static void DescribeClass(vcl::TClassBuilder<TzebOEMenuItem>& c);

 protected:
  bool HasCheckedStyle() const override { return style_ == misCheckedButton; }

 private:
  // The pair the put operations act on: the second when it exists.
  oeapi::TOEMenuItem* ActiveItem() const noexcept;
  oeapi::IOEMenuItem* ActiveSeparator() const noexcept;
  void KeepSeparator(qp::com::ComPtr<oeapi::IOEMenuItem> separator);

  vcl::TOwned<oeapi::TOEMenuItem> hostItem_;
  qp::com::ComPtr<oeapi::IOEMenuItem> hostSeparator_;
  vcl::TOwned<oeapi::TOEMenuItem> hostItem2_;
  qp::com::ComPtr<oeapi::IOEMenuItem> hostSeparator2_;
  int32_t before_ = -1;
  std::unique_ptr<TzebOEMenuItemCollection> controls_;
  TzebOEMenuItemStyle style_ = misButton;
};

class TzebOEToolbarButton : public TzebOECustomControl {
  VCL_CLASS(TzebOEToolbarButton, TzebOECustomControl)
 public:
  explicit TzebOEToolbarButton(vcl::TCollection* collection);
  ~TzebOEToolbarButton() override;
  // A per-window copy of source (sub-buttons copied in order) at the end of collection: no host objects,
  // an empty glyph of its own.
  static TzebOEToolbarButton* CreateCopy(TzebOEToolbarButtonCollection* collection,
                                         const TzebOEToolbarButton& source);

  TzebOEToolbarButtonCollection* Controls() const noexcept { return controls_.get(); }
  TzebOECustomControlCollection* SubControls() const override;
  vcl::TBitmap* Glyph() const noexcept { return glyph_.get(); }
  // Copies the bitmap (nullptr empties the glyph); the change goes to the host.
  void SetGlyph(const vcl::TBitmap* value);
  int32_t ImageIndex() const noexcept { return imageIndex_; }
  // -1 means none; EInvalidOperation below -1.
  void SetImageIndex(int32_t value);
  int32_t ImageTransparentColor() const noexcept { return imageTransparentColor_; }
  void SetImageTransparentColor(int32_t value) noexcept { imageTransparentColor_ = value; }
  TzebOEButtonStyle Style() const noexcept { return style_; }
  void SetStyle(TzebOEButtonStyle value) noexcept { style_ = value; }
  const std::u16string& ToolTip() const noexcept { return toolTip_; }
  void SetToolTip(const std::u16string& value);

  oeapi::TOEButton* HostButton() const noexcept { return hostButton_.get(); }
  oeapi::IOEButton* HostSeparator() const noexcept { return hostSeparator_.get(); }

  // The button's separator, made just before the button: at the end of the toolbar or of the parent
  // button's drop-down.
  void PlaceSeparator(oeapi::IOEToolbar* toolbar);
  void PlaceSeparator(oeapi::IOEButton* parent);
  // Attaches a host button just made for this control and sends the control's state to it; nothing for
  // nullptr.
  void ConnectButton(oeapi::IOEButton* button);
  // A copy on a message window's toolbar copy attaches that window's instance of its template button.
  void ConnectMsgWnd() override;
  // Sends the image (the glyph, else the toolbar's image ImageIndex, else none) to the host button.
  void PutImage();

  void Delete() override;
  void FetchChecked(bool& value) override;
  void PutBeginGroup(bool value) override;
  void PutCaption(const std::u16string& value) override;
  void PutChecked(bool value) override;
  void PutEnabled(bool value) override;
  void PutVisible(bool value) override;

  static void DescribeClass(vcl::TClassBuilder<TzebOEToolbarButton>& c);

 protected:
  bool HasCheckedStyle() const override { return style_ == bsCheckedButton; }

 private:
  void GlyphChanged(vcl::TObject* Sender);
  // A per-window copy has no image of its own to send unless its glyph holds one.
  bool IsWindowCopy() const;

  vcl::TOwned<oeapi::TOEButton> hostButton_;
  qp::com::ComPtr<oeapi::IOEButton> hostSeparator_;
  std::unique_ptr<TzebOEToolbarButtonCollection> controls_;
  std::unique_ptr<vcl::TBitmap> glyph_;
  int32_t imageIndex_ = -1;
  int32_t imageTransparentColor_ = kDefaultColor;
  TzebOEButtonStyle style_ = bsButton;
  std::u16string toolTip_;
};

// The controls of a toolbar, a menu bar, a sub-menu or a drop-down, owned by what created it.
class TzebOECustomControlCollection : public vcl::TOwnedCollection {
  VCL_CLASS(TzebOECustomControlCollection, vcl::TOwnedCollection)
 public:
  TzebOECustomControlCollection(const vcl::TClassInfo& itemClass, vcl::TPersistent* owner)
      : vcl::TOwnedCollection(itemClass, owner) {}

  TzebOECustomControl* Items(int index) const;
  // The first control, depth first in pre-order, whose ControlID is id; nullptr when none.
  TzebOECustomControl* FindByID(int32_t id) const;

  // What a design-time collection editor shows: Name, Type, Caption.
  virtual int GetAttrCount() const { return 3; }
  virtual std::u16string GetAttr(int column) const;
  virtual std::u16string GetItemAttr(int column, int itemIndex) const;

 protected:
  virtual std::u16string StyleName(const TzebOECustomControl& item) const = 0;
};

class TzebOEMenuItemCollection : public TzebOECustomControlCollection {
  VCL_CLASS(TzebOEMenuItemCollection, TzebOECustomControlCollection)
 public:
  explicit TzebOEMenuItemCollection(vcl::TPersistent* owner)
      : TzebOECustomControlCollection(TzebOEMenuItem::StaticClass(), owner) {}
  TzebOEMenuItem* Items(int index) const;
  TzebOEMenuItem* Add();

 protected:
  std::u16string StyleName(const TzebOECustomControl& item) const override;
};

class TzebOEToolbarButtonCollection : public TzebOECustomControlCollection {
  VCL_CLASS(TzebOEToolbarButtonCollection, TzebOECustomControlCollection)
 public:
  explicit TzebOEToolbarButtonCollection(vcl::TPersistent* owner)
      : TzebOECustomControlCollection(TzebOEToolbarButton::StaticClass(), owner) {}
  TzebOEToolbarButton* Items(int index) const;
  TzebOEToolbarButton* Add();

 protected:
  std::u16string StyleName(const TzebOECustomControl& item) const override;
};

}  // namespace zeb
