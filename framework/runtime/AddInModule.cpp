// TzebOECOMAddInModule: lifecycle events, error report, and the application object's creation and end.
#include "zeb/AddInModule.h"

#include "qp/com/unique.h"
#include "vcl/Dialogs.h"
#include "vcl/TypInfo.h"
#include "zeb/Application.h"
#include "zeb/Trace.h"

namespace zeb {

TzebOECOMAddInModule::TzebOECOMAddInModule(vcl::TComponent* owner) : vcl::TDataModule(owner) {}

TzebOECOMAddInModule::~TzebOECOMAddInModule() = default;

void TzebOECOMAddInModule::DescribeClass(vcl::TClassBuilder<TzebOECOMAddInModule>& c) {
  c.Property("AddinName", &TzebOECOMAddInModule::addinName_);
  c.Property("RegisterForAllUsers", &TzebOECOMAddInModule::registerForAllUsers_).Default(false);
  c.Property("OnAfterAddinRegister", &TzebOECOMAddInModule::onAfterAddinRegister_);
  c.Property("OnBeforeAddinUnregister", &TzebOECOMAddInModule::onBeforeAddinUnregister_);
  c.Property("OnAddinInitialize", &TzebOECOMAddInModule::onAddinInitialize_);
  c.Property("OnAddinStartupComplete", &TzebOECOMAddInModule::onAddinStartupComplete_);
  c.Property("OnAddinBeginShutdown", &TzebOECOMAddInModule::onAddinBeginShutdown_);
  c.Property("OnAddinFinalize", &TzebOECOMAddInModule::onAddinFinalize_);
  c.Property("OnError", &TzebOECOMAddInModule::onError_);
}

// Nothing may leave a destruction: what the stopping application raises is traced and dropped, and the
// application object is freed all the same.
void TzebOECOMAddInModule::BeforeDestruction() {
  if (oeApplication_) {
    Trace("TzebOECOMAddInModule.BeforeDestruction: stopping the running application object");
    try {
      DoShutdownOEAPI();
    } catch (...) {
      Trace("TzebOECOMAddInModule.BeforeDestruction: the application object raised while stopping");
    }
  }
  vcl::TDataModule::BeforeDestruction();
}

void TzebOECOMAddInModule::Fire(const vcl::TNotifyEvent& event) {
  vcl::FireEvent(
      event, [this](vcl::Exception& e) { DoError(e); }, this);
}

void TzebOECOMAddInModule::DoAfterAddinRegister() {
  Fire(onAfterAddinRegister_);
}
void TzebOECOMAddInModule::DoBeforeAddinUnregister() {
  Fire(onBeforeAddinUnregister_);
}
void TzebOECOMAddInModule::DoAddinInitialize() {
  Fire(onAddinInitialize_);
}
void TzebOECOMAddInModule::DoAddinStartupComplete() {
  Fire(onAddinStartupComplete_);
}
void TzebOECOMAddInModule::DoAddinBeginShutdown() {
  Fire(onAddinBeginShutdown_);
}
void TzebOECOMAddInModule::DoAddinFinalize() {
  Fire(onAddinFinalize_);
}

void TzebOECOMAddInModule::DoError(const vcl::Exception& E) {
  TraceScope trace("TzebOECOMAddInModule.DoError");
  bool handled = false;
  // Not guarded: what OnError raises goes to DoError's caller.
  if (onError_.Assigned()) onError_(E, handled);
  if (!handled)
    vcl::MessageDlg(
        vcl::Format("%s error: the add-in has fired an exception.\r\n%s", addinName_, E.Message()),
        vcl::mtError, vcl::TMsgDlgButtons{vcl::mbOK}, 0);
}

void TzebOECOMAddInModule::DoInitOEAPI() {
  TraceScope trace("TzebOECOMAddInModule.DoInitOEAPI");
  // OEAPI reporting its start twice must not build the add-in into the host twice: the running
  // application object stays and the second report is ignored.
  if (oeApplication_) {
    Trace("TzebOECOMAddInModule.DoInitOEAPI: already running");
  } else {
    oeApplication_ = std::make_unique<TzebOEApplication>(this);
    oeApplication_->Startup();
  }
}

void TzebOECOMAddInModule::DoShutdownOEAPI() {
  TraceScope trace("TzebOECOMAddInModule.DoShutdownOEAPI");
  if (oeApplication_) {
    // The shutdown handlers still see OEApplication; the object is freed also when Shutdown raises.
    auto free = qp::com::MakeScopeExit([this] { oeApplication_.reset(); });
    oeApplication_->Shutdown();
  }
}

}  // namespace zeb
