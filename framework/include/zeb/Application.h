// TzebOEApplication: the add-in's runtime while OEAPI is initialised in the host: the connections to
// OEAPI's main object and folder manager, the object model, the hooks, the module's command bars, and
// OEAPI's events turned into the model's events.
#pragma once

#include <cstdint>
#include <vector>

#include "oeapi/zebOEIntf.h"
#include "vcl/System.h"

namespace zeb {

class TzebOECOMAddInModule;
class TzebOECustomToolbar;
class TzebOECustomMenubar;
class TzebOEInspectorMenubar;
class TzebOEInspectorToolbars;
class TzebOEAccounts;
class TzebOEExplorer;
class TzebOEFolders;
class TzebOEInspectors;

class TzebOEApplication : public vcl::TObject {
  VCL_CLASS(TzebOEApplication, vcl::TObject)
 public:
  // Builds the object model, connects to OEAPI's main object and folder manager (a part that cannot be
  // connected stays nullptr), loads the folder tree and installs the hooks on the main window's thread.
  explicit TzebOEApplication(TzebOECOMAddInModule* Module);
  // Releases nothing beyond what Shutdown left (all of it, after a Shutdown).
  ~TzebOEApplication() override;
  TzebOEApplication(const TzebOEApplication&) = delete;
  TzebOEApplication& operator=(const TzebOEApplication&) = delete;

  // Fires OnAddinInitialize, builds the module's command bars in component order, fires
  // OnAddinStartupComplete.
  void Startup();
  // Fires OnAddinBeginShutdown and OnAddinFinalize, then releases the message-window bars, the hooks, the
  // object model (open windows without close events) and the OEAPI connections, in that order.
  void Shutdown();

  // Build a toolbar or menu bar component into the host (the standard toolbar, a new one or a message-window
  // template; the host menus its entries stand for). Without OEAPI's main object nothing reaches the host.
  void BuildToolbar(TzebOECustomToolbar* Toolbar);
  void BuildMenubar(TzebOECustomMenubar* Menubar);

  // OEAPI's main-object events.
  void DoNewMsgWnd(vcl::TObject* Sender, int msgWndId);
  void DoMsgWndClosed(vcl::TObject* Sender, int msgWndId, int isMainWindow);
  void DoSendButtonClicked(vcl::TObject* Sender, int msgWndId);
  void DoDatabaseChange(vcl::TObject* Sender, oeapi::TOleEnum dt, int folderId, int objId, int newParentId);
  void DoSelectionChange(vcl::TObject* Sender);
  // The window hook's reports; a window that is neither the main window nor a known message window is
  // ignored, and a report from inside an activation handler returns at once.
  void DoActivate(LONG Wnd);
  void DoDeactivate(LONG Wnd);

  oeapi::TOEAPIObj* OEAPIObj() const noexcept { return oeapiObj_.get(); }
  oeapi::TOEFolderManager* FolderManager() const noexcept { return folderManager_.get(); }
  TzebOECOMAddInModule* Module() const noexcept { return module_; }
  TzebOEAccounts* Accounts() const noexcept { return accounts_.get(); }
  TzebOEExplorer* Explorer() const noexcept { return explorerLink_; }
  TzebOEFolders* Folders() const noexcept { return foldersLink_; }
  TzebOEInspectors* Inspectors() const noexcept { return inspectors_.get(); }
  // Points the model at an explorer or folder tree built elsewhere (tests and benchmarks); nullptr
  // unlinks. The application's own stay owned until Shutdown.
  void SetExplorer(TzebOEExplorer* explorer) noexcept { explorerLink_ = explorer; }
  void SetFolders(TzebOEFolders* folders) noexcept { foldersLink_ = folders; }

  // The message window most recently activated.
  LONG ActiveWindow() const noexcept { return activeWindow_; }
  void SetActiveWindow(LONG Wnd) noexcept { activeWindow_ = Wnd; }
  // A message id to select and open once OEAPI reports the next added message; 0 for none.
  LONG OpenAfterInsert() const noexcept { return openAfterInsert_; }
  void SetOpenAfterInsert(LONG msgId) noexcept { openAfterInsert_ = msgId; }
  // The module's message-window toolbars and menu bars, the templates of every window's copies.
  TzebOEInspectorToolbars* InspectorToolbars() const noexcept { return inspectorToolbars_.get(); }
  const std::vector<TzebOEInspectorMenubar*>& InspectorMenubars() const noexcept {
    return inspectorMenubars_;
  }

 private:
  // Builds one component of the module into the host; components of other kinds are passed over.
  void BuildComponent(vcl::TComponent* component);
  void ConnectMainObject();
  void ConnectFolderManager();
  void LoadFolderTree();
  // Raises the main window's or the message window's event under the guard; true for a message window.
  template <class OnMain, class OnInspector>
  bool ReportActivation(bool& guard, LONG Wnd, OnMain onMain, OnInspector onInspector);
  void FreeModel() noexcept;

  vcl::TOwned<oeapi::TOEAPIObj> oeapiObj_;
  vcl::TOwned<oeapi::TOEFolderManager> folderManager_;
  vcl::TOwned<TzebOEAccounts> accounts_;
  vcl::TOwned<TzebOEExplorer> explorer_;
  vcl::TOwned<TzebOEFolders> folders_;
  vcl::TOwned<TzebOEInspectors> inspectors_;
  TzebOECOMAddInModule* module_;
  bool inActivate_ = false;
  bool inDeactivate_ = false;
  LONG activeWindow_ = 0;
  LONG openAfterInsert_ = 0;
  vcl::TOwned<TzebOEInspectorToolbars> inspectorToolbars_;
  std::vector<TzebOEInspectorMenubar*> inspectorMenubars_;
  TzebOEExplorer* explorerLink_ = nullptr;
  TzebOEFolders* foldersLink_ = nullptr;
};

// The application object the hooks report to: the one constructed last, until its Shutdown.
TzebOEApplication* CurrentOEApplication() noexcept;

}  // namespace zeb
