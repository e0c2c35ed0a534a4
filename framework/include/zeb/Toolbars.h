// Toolbar components of an add-in module (main window and message windows), the lists that hold them per
// scope, and how a toolbar fills a host toolbar with its buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/ImgList.h"
#include "zeb/Controls.h"
#include "zeb/InspectorBarType.h"

namespace zeb {

class TzebOECustomToolbars;
class TzebOEInspector;

VCL_ENUM(TzebOEButtonImageSizes, bsSmall, bsNormal, bsLarge);
VCL_ENUM(TzebOETextPositions, tpBottom, tpRight);

// The OEAPI window-type mask of a set of kinds: 1 read, 2 compose, 3 both.
int32_t WindowTypes(TzebOEInspectorBarTypes types) noexcept;

class TzebOECustomToolbar : public vcl::TComponent {
  VCL_CLASS(TzebOECustomToolbar, vcl::TComponent)
 public:
  void AfterConstruction() override;
  ~TzebOECustomToolbar() override;

  oeapi::IOEToolbar* HostToolbar() const noexcept { return hostToolbar_.get(); }
  TzebOECOMAddInModule* Module() const noexcept { return module_; }
  void SetModule(TzebOECOMAddInModule* module) noexcept { module_ = module; }
  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  void SetOEApplication(TzebOEApplication* application) noexcept { oeApplication_ = application; }
  int32_t ToolbarID() const noexcept { return toolbarId_; }
  TzebOECustomToolbars* OwnerList() const noexcept { return ownerList_; }

  TzebOEButtonImageSizes ButtonImageSize() const noexcept { return buttonImageSize_; }
  void SetButtonImageSize(TzebOEButtonImageSizes value) noexcept { buttonImageSize_ = value; }
  TzebOEToolbarButtonCollection* Controls() const noexcept { return controls_.get(); }
  bool Enabled() const noexcept { return enabled_; }
  // Writes Enabled of every top-level button (which sends it), then stores it.
  void SetEnabled(bool value);
  vcl::TImageList* Images() const noexcept { return images_; }
  void SetImages(vcl::TImageList* value);
  TzebOETextPositions TextPosition() const noexcept { return textPosition_; }
  void SetTextPosition(TzebOETextPositions value) noexcept { textPosition_ = value; }
  const std::u16string& ToolbarName() const noexcept { return toolbarName_; }
  void SetToolbarName(const std::u16string& value) { toolbarName_ = value; }
  bool Visible() const noexcept { return visible_; }
  // Sent to the host toolbar every time, also when unchanged.
  void SetVisible(bool value);
  // True when ToolbarName is "standard" without regard to case: the host's standard toolbar.
  bool IsStandard() const;

  // Fills host toolbar T (kept as HostToolbar) with the buttons; nothing for nullptr.
  void Build(oeapi::IOEToolbar* T);
  // Fills a host button's drop-down with sub-buttons, recursively.
  void BuildPopup(oeapi::IOEButton* B, TzebOEToolbarButtonCollection* Buttons);
  // Binds a per-window copy to its window's instance of the template toolbar; nothing for others.
  virtual void ConnectMsgWnd() {}

  static void DescribeClass(vcl::TClassBuilder<TzebOECustomToolbar>& c);

 protected:
  // The owner must be an add-in module: AfterConstruction refuses any other (naming the object's own class).
  explicit TzebOECustomToolbar(vcl::TComponent* owner);
  // An empty toolbar without owner, for a per-window copy.
  struct CopyTag {};
  explicit TzebOECustomToolbar(CopyTag);
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
  // A designed toolbar without a name is named after its class and its number among its owner's toolbars
  // of that class.
  void NameByDesigner(const vcl::TClassInfo& cls);

 private:
  friend class TzebOECustomToolbars;
  friend class TzebOEInspectorToolbar;
  template <class Host>
  void AddButtons(Host* host, TzebOEToolbarButtonCollection* buttons);

  qp::com::ComPtr<oeapi::IOEToolbar> hostToolbar_;
  TzebOECOMAddInModule* module_ = nullptr;
  bool windowCopy_ = false;
  TzebOEApplication* oeApplication_ = nullptr;
  TzebOEButtonImageSizes buttonImageSize_ = bsNormal;
  std::unique_ptr<TzebOEToolbarButtonCollection> controls_;
  bool enabled_ = true;
  vcl::TImageList* images_ = nullptr;
  int32_t toolbarId_ = 0;
  TzebOECustomToolbars* ownerList_ = nullptr;
  TzebOETextPositions textPosition_ = tpBottom;
  std::u16string toolbarName_;
  bool visible_ = true;
};

// A toolbar of the main window.
class TzebOEExplorerToolbar : public TzebOECustomToolbar {
  VCL_CLASS(TzebOEExplorerToolbar, TzebOECustomToolbar)
 public:
  explicit TzebOEExplorerToolbar(vcl::TComponent* owner);
};

// A toolbar of the message windows of the kinds in Type_; each window gets a copy of its own.
class TzebOEInspectorToolbar : public TzebOECustomToolbar {
  VCL_CLASS(TzebOEInspectorToolbar, TzebOECustomToolbar)
 public:
  explicit TzebOEInspectorToolbar(vcl::TComponent* owner);
  // The per-window copy of a design-time toolbar, without buttons; the caller owns it.
  static vcl::TOwned<TzebOEInspectorToolbar> CreateCopy(const TzebOEInspectorToolbar& source);
  // CreateCopy with a copy of every button of source.
  static vcl::TOwned<TzebOEInspectorToolbar> CreateWindowCopy(const TzebOEInspectorToolbar& source);

  bool IsWindowCopy() const noexcept { return isWindowCopy_; }
  // A window copy takes its window's instance of the template toolbar as HostToolbar.
  void ConnectMsgWnd() override;
  TzebOEInspectorBarTypes Type_() const noexcept { return type_; }
  void SetType_(TzebOEInspectorBarTypes value) noexcept { type_ = value; }

  static void DescribeClass(vcl::TClassBuilder<TzebOEInspectorToolbar>& c);

 private:
  explicit TzebOEInspectorToolbar(CopyTag tag) : TzebOECustomToolbar(tag) {}

  bool isWindowCopy_ = false;
  TzebOEInspectorBarTypes type_{ibtMailRead, ibtMailCompose};
};

// The toolbars of one scope, in the order added; owns them (a toolbar freed elsewhere leaves the list).
class TzebOECustomToolbars : public vcl::TObject {
  VCL_CLASS(TzebOECustomToolbars, vcl::TObject)
 public:
  explicit TzebOECustomToolbars(TzebOEApplication* application) : oeApplication_(application) {}
  ~TzebOECustomToolbars() override;
  TzebOECustomToolbars(const TzebOECustomToolbars&) = delete;
  TzebOECustomToolbars& operator=(const TzebOECustomToolbars&) = delete;

  // Appends a toolbar that is in no list yet (one in this list stays where it is); returns it.
  TzebOECustomToolbar* Add(TzebOECustomToolbar* toolbar);
  int Count() const noexcept { return static_cast<int>(list_.size()); }
  TzebOECustomToolbar* Items(int index) const;  // EListError out of range
  // The first toolbar whose ToolbarName is exactly name; nullptr when none.
  TzebOECustomToolbar* FindByName(const std::u16string& name) const;
  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  virtual TzebOEInspector* GetInspector() const = 0;

 private:
  friend class TzebOECustomToolbar;
  void Remove(TzebOECustomToolbar* toolbar) noexcept;

  std::vector<TzebOECustomToolbar*> list_;
  TzebOEApplication* oeApplication_;
};

class TzebOEExplorerToolbars : public TzebOECustomToolbars {
  VCL_CLASS(TzebOEExplorerToolbars, TzebOECustomToolbars)
 public:
  using TzebOECustomToolbars::TzebOECustomToolbars;
  TzebOEInspector* GetInspector() const override { return nullptr; }
};

class TzebOEInspectorToolbars : public TzebOECustomToolbars {
  VCL_CLASS(TzebOEInspectorToolbars, TzebOECustomToolbars)
 public:
  // inspector: the window whose copies the list holds; nullptr for the application's templates.
  explicit TzebOEInspectorToolbars(TzebOEApplication* application, TzebOEInspector* inspector = nullptr)
      : TzebOECustomToolbars(application), inspector_(inspector) {}
  TzebOEInspector* GetInspector() const override { return inspector_; }
  TzebOEInspector* Inspector() const noexcept { return inspector_; }

 private:
  TzebOEInspector* inspector_;
};

}  // namespace zeb
