// TzebOEExplorer: the host's main window: its handle, the folder it shows, the selection, and the
// activation, deactivation and selection-change events.
#pragma once

#include <winapi.h>

#include "vcl/Events.h"
#include "vcl/System.h"
#include "zeb/Menubars.h"
#include "zeb/OleWindow.h"
#include "zeb/Selection.h"
#include "zeb/Toolbars.h"

namespace zeb {

class TzebOEApplication;
class TzebOEFolder;

// Its lifetime belongs to the application object (see TzebOEOleWindow).
class TzebOEExplorer : public vcl::TObject, public TzebOEOleWindow {
  VCL_CLASS(TzebOEExplorer, vcl::TObject)
 public:
  explicit TzebOEExplorer(TzebOEApplication* OEApplication);
  ~TzebOEExplorer() override;
  TzebOEExplorer(const TzebOEExplorer&) = delete;
  TzebOEExplorer& operator=(const TzebOEExplorer&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  TzebOESelection* Selection() const noexcept { return selection_.get(); }
  // The module's main-window toolbars, owned from the start-up on.
  TzebOEExplorerToolbars* Toolbars() const noexcept { return toolbars_.get(); }
  // The module's main-window menu bar, owned from the start-up on; nullptr when it has none.
  TzebOEExplorerMenubar* Menubar() const noexcept { return menubar_; }
  void SetMenubar(TzebOEExplorerMenubar* menubar) noexcept { menubar_ = menubar; }
  // The main window's handle from OEAPI; 0 when OEAPI cannot tell.
  LONG WindowHandle() const noexcept;
  // The folder of the tree the main window shows; nullptr when the id is below -1 or no folder has it.
  TzebOEFolder* CurrentFolder() const;
  // The two halves of CurrentFolder: the id OEAPI names (0 without OEAPI), and the folder of the tree that
  // has it.
  LONG CurrentFolderId() const;
  TzebOEFolder* FolderWithId(LONG id) const;

  void DoExplorerActivate();
  void DoExplorerDeactivate();
  void DoSelectionChange();

  const vcl::TNotifyEvent& OnExplorerActivate() const noexcept { return onExplorerActivate_; }
  void SetOnExplorerActivate(const vcl::TNotifyEvent& e) { onExplorerActivate_ = e; }
  const vcl::TNotifyEvent& OnExplorerDeactivate() const noexcept { return onExplorerDeactivate_; }
  void SetOnExplorerDeactivate(const vcl::TNotifyEvent& e) { onExplorerDeactivate_ = e; }
  const vcl::TNotifyEvent& OnSelectionChange() const noexcept { return onSelectionChange_; }
  void SetOnSelectionChange(const vcl::TNotifyEvent& e) { onSelectionChange_ = e; }

 protected:
  LONG OleWindowHandle() const override { return WindowHandle(); }

 private:
  using Raiser = void (*)(vcl::TObject* events, vcl::TObject* sender);
  void Raise(const char* name, const vcl::TNotifyEvent& own, Raiser raiseOnEvents);

  TzebOEApplication* oeApplication_;
  vcl::TOwned<TzebOESelection> selection_;
  vcl::TOwned<TzebOEExplorerToolbars> toolbars_;
  TzebOEExplorerMenubar* menubar_ = nullptr;
  vcl::TNotifyEvent onExplorerActivate_;
  vcl::TNotifyEvent onExplorerDeactivate_;
  vcl::TNotifyEvent onSelectionChange_;
};

}  // namespace zeb
