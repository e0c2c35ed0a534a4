// TzebOEApplication: connecting to OEAPI, the start and the ordered end of the add-in's runtime.
#include "zeb/Application.h"

#include "zeb/AddInModule.h"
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
  ConnectMainObject();
  ConnectFolderManager();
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
  }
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

void TzebOEApplication::Startup() {
  module_->DoAddinInitialize();
  // The count is taken once: building a component never adds one to the module.
  const int count = module_->ComponentCount();
  for (int index = 0; index < count; ++index) BuildComponent(module_->Components(index));
  module_->DoAddinStartupComplete();
}

// Toolbars and menu bars are built; any other component (an events component, for one) is passed over.
void TzebOEApplication::BuildComponent(vcl::TComponent* component) {
  if (auto* toolbar = dynamic_cast<TzebOECustomToolbar*>(component))
    BuildToolbar(toolbar);
  else if (auto* menubar = dynamic_cast<TzebOECustomMenubar*>(component))
    BuildMenubar(menubar);
}

void TzebOEApplication::Shutdown() {
  module_->DoAddinBeginShutdown();
  module_->DoAddinFinalize();
  // Here the message-window command bars, the hooks and then the object model (accounts, explorer, folders,
  // inspectors) are released, in that order, once the application object holds them.
  if (currentOEApplication == this) currentOEApplication = nullptr;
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
