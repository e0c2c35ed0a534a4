// TzebOEAddin: host check, module creation, the init object's notifications, and the ordered end.
#include "quillpost/zebOEAddin.h"

#include <string>

#include "qp/com/server.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/SysUtils.h"
#include "zeb/Trace.h"

namespace quillpost {
namespace {

std::string ThreadText() {
  return vcl::IntToStr(GetCurrentThreadId());
}

}  // namespace

bool IsSupportedHost(std::string_view imagePath, bool* isWindowsMail) {
  const size_t separator = imagePath.find_last_of("\\:");
  const std::string name =
      vcl::LowerCase(separator == std::string_view::npos ? imagePath : imagePath.substr(separator + 1));
  if (isWindowsMail) *isWindowsMail = name == "winmail.exe";
  return name == "msimn.exe" || name == "winmail.exe";
}

void TzebOEAddin::Initialize() {
  vcl::TAutoObject::Initialize();
  zeb::Trace("+ TzebOEAddin.Initialize " + ThreadText());
  bool isWindowsMail = false;
  // In any other process the object stays an ordinary, inert COM object.
  if (!IsSupportedHost(qp::com::ModuleFileName(nullptr), &isWindowsMail)) {
    zeb::Trace("- TzebOEAddin.Initialize");
    return;
  }
  module_ = vcl::As<TzebOEFactory>(Factory())->CreateModule();
  if (isWindowsMail) module_->SetIsWindowsMail(true);
  oeapiInit_ = vcl::Create<oeapi::TOEAPIInit>(nullptr);
  oeapiInit_->SetConnectKind(vcl::ckNewInstance);
  oeapiInit_->SetOnInitOEAPI(vcl::TNotifyEvent(this, &TzebOEAddin::DoInitOEAPI));
  oeapiInit_->SetOnShutdownOEAPI(vcl::TNotifyEvent(this, &TzebOEAddin::DoShutdownOEAPI));
  oeapiInit_->Connect();
  zeb::Trace("- TzebOEAddin.Initialize");
}

// Freeing the module first also stops an application object that OEAPI never shut down (the module does
// that before it goes), so no hook or OEAPI connection outlives the plug-in.
TzebOEAddin::~TzebOEAddin() {
  zeb::Trace("+ TzebOEAddin.Destroy " + ThreadText());
  module_.reset();
  if (oeapiInit_) {
    oeapiInit_->SetOnInitOEAPI(nullptr);
    oeapiInit_->SetOnShutdownOEAPI(nullptr);
    oeapiInit_->Disconnect();
    oeapiInit_.reset();
  }
  zeb::Trace("- TzebOEAddin.Destroy");
}

void TzebOEAddin::DoInitOEAPI(vcl::TObject*) {
  zeb::TraceScope trace("TzebOEAddin.DoInitOEAPI");
  if (module_) module_->DoInitOEAPI();
}

void TzebOEAddin::DoShutdownOEAPI(vcl::TObject*) {
  zeb::TraceScope trace("TzebOEAddin.DoShutdownOEAPI");
  if (module_) module_->DoShutdownOEAPI();
}

HRESULT TzebOEAddin::OnConnection(IDispatch*, ext_ConnectMode, IDispatch*, SAFEARRAY**) {
  return S_OK;
}
HRESULT TzebOEAddin::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
  return S_OK;
}
HRESULT TzebOEAddin::OnAddInsUpdate(SAFEARRAY**) {
  return S_OK;
}
HRESULT TzebOEAddin::OnStartupComplete(SAFEARRAY**) {
  return S_OK;
}
HRESULT TzebOEAddin::OnBeginShutdown(SAFEARRAY**) {
  return S_OK;
}

}  // namespace quillpost
