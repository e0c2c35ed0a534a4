// TzebOEApplication: building the runtime (model, OEAPI connections, folder tree, hooks), starting it, and
// its ordered end.
#include "zeb/Application.h"

#include "zeb/Accounts.h"
#include "zeb/AddInModule.h"
#include "zeb/Explorer.h"
#include "zeb/Folders.h"
#include "zeb/Hooks.h"
#include "zeb/Inspector.h"
#include "zeb/Menubars.h"
#include "zeb/Trace.h"

namespace zeb {
namespace {
TzebOEApplication* currentOEApplication = nullptr;
}

TzebOEApplication* CurrentOEApplication() noexcept {
  return currentOEApplication;
}

TzebOEApplication::TzebOEApplication(TzebOECOMAddInModule* Module) : module_(Module) {
  currentOEApplication = this;
  try {
    explorer_ = vcl::Create<TzebOEExplorer>(this);
    folders_ = vcl::Create<TzebOEFolders>(this, nullptr);
    explorerLink_ = explorer_.get();
    foldersLink_ = folders_.get();
    inspectors_ = vcl::Create<TzebOEInspectors>(this);
    accounts_ = vcl::Create<TzebOEAccounts>(this);
    accounts_->Refresh();
    openAfterInsert_ = 0;
    ConnectMainObject();
    ConnectFolderManager();
    LoadFolderTree();
    if (!module_->ComponentState().Contains(vcl::csDesigning)) {
      const auto mainWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(explorer_->WindowHandle()));
      InstallHooks(mainWindow ? GetWindowThreadProcessId(mainWindow, nullptr) : 0);
    }
    inspectorToolbars_ = vcl::Create<TzebOEInspectorToolbars>(this);
  } catch (...) {
    // A half-built runtime must not stay behind for the hooks or OEAPI's events.
    RemoveHooks();
    if (oeapiObj_) oeapiObj_->ClearEventHandlers();
    if (currentOEApplication == this) currentOEApplication = nullptr;
    FreeModel();
    throw;
  }
}

TzebOEApplication::~TzebOEApplication() {
  if (currentOEApplication == this) currentOEApplication = nullptr;
}

// Without OEAPI's main object the add-in still runs, but no OEAPI event reaches it.
void TzebOEApplication::ConnectMainObject() {
  try {
    auto wrapper = vcl::Create<oeapi::TOEAPIObj>(nullptr);
    wrapper->SetConnectKind(vcl::ckNewInstance);
    wrapper->Connect();
    oeapiObj_ = std::move(wrapper);
  } catch (...) {
    Trace("TzebOEApplication: OEAPI's main object is not available");
    return;
  }
  oeapiObj_->SetOnNewMsgWnd(oeapi::TOEAPIObjOnNewMsgWnd(this, &TzebOEApplication::DoNewMsgWnd));
  oeapiObj_->SetOnMsgWndClosed(oeapi::TOEAPIObjOnMsgWndClosed(this, &TzebOEApplication::DoMsgWndClosed));
  oeapiObj_->SetOnSendButtonMsgWndClicked(
      oeapi::TOEAPIObjOnSendButtonMsgWndClicked(this, &TzebOEApplication::DoSendButtonClicked));
  oeapiObj_->SetOnDatabaseChange(
      oeapi::TOEAPIObjOnDatabaseChange(this, &TzebOEApplication::DoDatabaseChange));
  oeapiObj_->SetOnMessageSelectionChanged(vcl::TNotifyEvent(this, &TzebOEApplication::DoSelectionChange));
}

// Without the folder manager the folder tree stays empty.
void TzebOEApplication::ConnectFolderManager() {
  try {
    auto wrapper = vcl::Create<oeapi::TOEFolderManager>(nullptr);
    wrapper->SetConnectKind(vcl::ckNewInstance);
    wrapper->Connect();
    folderManager_ = std::move(wrapper);
  } catch (...) {
    Trace("TzebOEApplication: OEAPI's folder manager is not available");
  }
}

// The root folder's interface is released when the ComPtr goes, also when loading raised.
void TzebOEApplication::LoadFolderTree() {
  if (!folderManager_) return;
  qp::com::ComPtr<oeapi::IOEFolder> root;
  folderManager_->GetRootFolder(root);
  if (root) folders_->GetProps(root.get());
}

void TzebOEApplication::Startup() {
  module_->DoAddinInitialize();
  // The count is taken once: building a component never adds one to the module.
  const int count = module_->ComponentCount();
  for (int index = 0; index < count; ++index) BuildComponent(module_->Components(index));
  module_->DoAddinStartupComplete();
}

// Each bar goes to the list that will own it, then into the host; other components are passed over.
void TzebOEApplication::BuildComponent(vcl::TComponent* component) {
  if (auto* explorerToolbar = dynamic_cast<TzebOEExplorerToolbar*>(component)) {
    explorer_->Toolbars()->Add(explorerToolbar);
    BuildToolbar(explorerToolbar);
  } else if (auto* inspectorToolbar = dynamic_cast<TzebOEInspectorToolbar*>(component)) {
    inspectorToolbars_->Add(inspectorToolbar);
    BuildToolbar(inspectorToolbar);
  } else if (auto* inspectorMenubar = dynamic_cast<TzebOEInspectorMenubar*>(component)) {
    inspectorMenubars_.push_back(inspectorMenubar);
    BuildMenubar(inspectorMenubar);
  } else if (auto* explorerMenubar = dynamic_cast<TzebOEExplorerMenubar*>(component)) {
    explorer_->SetMenubar(explorerMenubar);
    BuildMenubar(explorerMenubar);
  }
}

void TzebOEApplication::FreeModel() noexcept {
  explorerLink_ = nullptr;
  foldersLink_ = nullptr;
  accounts_.reset();
  explorer_.reset();
  folders_.reset();
  inspectors_.reset();
}

void TzebOEApplication::Shutdown() {
  module_->DoAddinBeginShutdown();
  module_->DoAddinFinalize();
  inspectorToolbars_.reset();
  for (TzebOEInspectorMenubar* menubar : inspectorMenubars_) menubar->Free();
  inspectorMenubars_.clear();
  RemoveHooks();
  if (currentOEApplication == this) currentOEApplication = nullptr;
  FreeModel();
  module_ = nullptr;
  folderManager_.reset();
  if (oeapiObj_) {
    oeapiObj_->ClearEventHandlers();
    oeapiObj_->ReleaseToolbars();
    oeapiObj_->ReleaseMenus();
    oeapiObj_.reset();
  }
}

}  // namespace zeb
