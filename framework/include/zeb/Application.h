// TzebOEApplication: the add-in's runtime while OEAPI is initialised in the host: the connections to
// OEAPI's main object and folder manager, and the lifecycle of the module's command bars.
#pragma once

#include <memory>

#include "oeapi/zebOEIntf.h"
#include "vcl/System.h"

namespace zeb {

class TzebOECOMAddInModule;
class TzebOECustomToolbar;
class TzebOECustomMenubar;
class TzebOEExplorer;
class TzebOEFolders;

class TzebOEApplication : public vcl::TObject {
  VCL_CLASS(TzebOEApplication, vcl::TObject)
 public:
  // Connects to OEAPI's main object and folder manager; a part that cannot be connected stays nullptr.
  explicit TzebOEApplication(TzebOECOMAddInModule* Module);
  ~TzebOEApplication() override;

  // Fires OnAddinInitialize, builds the module's command bars in component order, fires
  // OnAddinStartupComplete.
  void Startup();
  // Fires OnAddinBeginShutdown and OnAddinFinalize, then releases everything in order.
  void Shutdown();

  // Build a toolbar or menu bar component into the host (the standard toolbar, a new one or a message-window
  // template; the host menus its entries stand for). Without OEAPI's main object nothing reaches the host.
  void BuildToolbar(TzebOECustomToolbar* Toolbar);
  void BuildMenubar(TzebOECustomMenubar* Menubar);

  oeapi::TOEAPIObj* OEAPIObj() const noexcept { return oeapiObj_.get(); }
  oeapi::TOEFolderManager* FolderManager() const noexcept { return folderManager_.get(); }
  TzebOECOMAddInModule* Module() const noexcept { return module_; }
  // The object model's explorer and top folder list, as whoever builds the model links them; nullptr
  // until then.
  TzebOEExplorer* Explorer() const noexcept { return explorer_; }
  void SetExplorer(TzebOEExplorer* explorer) noexcept { explorer_ = explorer; }
  TzebOEFolders* Folders() const noexcept { return folders_; }
  void SetFolders(TzebOEFolders* folders) noexcept { folders_ = folders; }

 private:
  // Builds one component of the module into the host; components of other kinds are passed over.
  void BuildComponent(vcl::TComponent* component);
  void ConnectMainObject();
  void ConnectFolderManager();

  vcl::TOwned<oeapi::TOEAPIObj> oeapiObj_;
  vcl::TOwned<oeapi::TOEFolderManager> folderManager_;
  TzebOECOMAddInModule* module_;
  TzebOEExplorer* explorer_ = nullptr;
  TzebOEFolders* folders_ = nullptr;
};

// The application object the hooks report to: the one constructed last, until its Shutdown.
TzebOEApplication* CurrentOEApplication() noexcept;

}  // namespace zeb
