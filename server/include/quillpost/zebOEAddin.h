// TzebOEAddin: the plug-in object's behaviour. It decides whether it runs in a supported host, creates the
// add-in module and connects to OEAPI's init object, whose notifications start and stop the add-in.
#pragma once

#include <string_view>

#include "oeapi/zebOEIntf.h"
#include "quillpost/IDTExtensibility2.h"
#include "vcl/ComObj.h"
#include "vcl/System.h"
#include "zeb/AddInModule.h"

namespace quillpost {

// True for the two hosts the add-in runs in: a process image named msimn.exe or winmail.exe in any folder
// and letter case.
bool IsSupportedHost(std::string_view imagePath, bool* isWindowsMail = nullptr);

// A table entry of the plug-in's COM object: answers IDTExtensibility2, whose five methods change nothing.
class TzebOEAddin : public vcl::TAutoObject, public IDTExtensibility2 {
 public:
  using ComInterface = IDTExtensibility2;

  void Initialize() override;

  zeb::TzebOECOMAddInModule* Module() const noexcept { return module_.get(); }
  oeapi::TOEAPIInit* OEAPIInit() const noexcept { return oeapiInit_.get(); }

  // Handlers of the init object's two notifications.
  void DoInitOEAPI(vcl::TObject* Sender);
  void DoShutdownOEAPI(vcl::TObject* Sender);

  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode,
                                         IDispatch* AddInInst, SAFEARRAY** custom) override;
  HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) override;
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) override;
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) override;

 protected:
  TzebOEAddin() = default;
  ~TzebOEAddin() override;

 private:
  vcl::TOwned<zeb::TzebOECOMAddInModule> module_;
  vcl::TOwned<oeapi::TOEAPIInit> oeapiInit_;
};

}  // namespace quillpost
