// Menu bar components of an add-in module: each top-level entry stands for one of the host's own top-level
// menus (chosen by its caption) and its sub-items are placed into that menu.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zeb/Controls.h"
#include "zeb/Toolbars.h"

namespace zeb {

// Which kind of window a menu bar is built for.
enum class TzebOEMenuWindow { Main, Read, Compose };

// The host's top-level menu that an entry's caption (any case) stands for; -1 when the window has no such
// menu (the entry is skipped there). An unknown caption is the File menu, except in read windows.
int32_t HostMenuIndex(const std::u16string& caption, TzebOEMenuWindow window);

class TzebOECustomMenubar : public vcl::TComponent {
  VCL_CLASS(TzebOECustomMenubar, vcl::TComponent)
 public:
  void AfterConstruction() override;
  ~TzebOECustomMenubar() override;

  TzebOECOMAddInModule* Module() const noexcept { return module_; }
  void SetModule(TzebOECOMAddInModule* module) noexcept { module_ = module; }
  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  void SetOEApplication(TzebOEApplication* application) noexcept { oeApplication_ = application; }
  TzebOEInspector* Inspector() const noexcept { return inspector_; }
  void SetInspector(TzebOEInspector* inspector) noexcept { inspector_ = inspector; }
  TzebOEMenuItemCollection* Controls() const noexcept { return controls_.get(); }

  // Places Items into host top-level menu M (nothing for nullptr), each after its separator, at Before.
  void BuildMenu(oeapi::HostMenu* M, TzebOEMenuItemCollection* Items);
  // Places Items at the end of host item P's sub-menu, recursively (Before is not used there).
  void BuildSubMenu(oeapi::IOEMenuItem* P, TzebOEMenuItemCollection* Items);

  static void DescribeClass(vcl::TClassBuilder<TzebOECustomMenubar>& c);

 protected:
  // The owner must be an add-in module: AfterConstruction refuses any other (naming the object's own class).
  explicit TzebOECustomMenubar(vcl::TComponent* owner);
  struct WindowTag {};
  explicit TzebOECustomMenubar(WindowTag);
  // The standard entries, in order.
  void AddEntries(std::initializer_list<const char16_t*> captions);

 private:
  template <class Host>
  void AddItems(Host* host, TzebOEMenuItemCollection* items);

  TzebOECOMAddInModule* module_ = nullptr;
  bool windowCopy_ = false;
  TzebOEApplication* oeApplication_ = nullptr;
  TzebOEInspector* inspector_ = nullptr;
  std::unique_ptr<TzebOEMenuItemCollection> controls_;
};

// The main window's menu bar: at most one per module (EOleSysError 30722 for a second).
class TzebOEExplorerMenubar : public TzebOECustomMenubar {
  VCL_CLASS(TzebOEExplorerMenubar, TzebOECustomMenubar)
 public:
  explicit TzebOEExplorerMenubar(vcl::TComponent* owner);
};

// A menu bar of the message windows of the kinds in Type_.
class TzebOEInspectorMenubar : public TzebOECustomMenubar {
  VCL_CLASS(TzebOEInspectorMenubar, TzebOECustomMenubar)
 public:
  explicit TzebOEInspectorMenubar(vcl::TComponent* owner);
  // A message window's own menu bar: no owner, no kinds, the eight standard entries; the caller owns it.
  static vcl::TOwned<TzebOEInspectorMenubar> CreateForWindow(TzebOEApplication* application);

  TzebOEInspectorBarTypes Type_() const noexcept { return type_; }
  void SetType_(TzebOEInspectorBarTypes value) noexcept { type_ = value; }

  static void DescribeClass(vcl::TClassBuilder<TzebOEInspectorMenubar>& c);

 private:
  explicit TzebOEInspectorMenubar(WindowTag tag);

  TzebOEInspectorBarTypes type_{ibtMailRead, ibtMailCompose};
};

}  // namespace zeb
