// The module's COM server: its type library, its class factories and the four exports built on them.
#pragma once

#include <winapi.h>

#include <memory>
#include <string>
#include <vector>

#include "qp/com/com_ptr.h"
#include "qp/com/registration.h"
#include "vcl/ComObj.h"

namespace vcl {

class TComServer {
 public:
  TComServer(const TComServer&) = delete;
  TComServer& operator=(const TComServer&) = delete;

  // The module's server, made on first use.
  static TComServer& Instance();

  // Creates a factory of this server; the class manager keeps it until the module is unloaded.
  template <class Factory, class... Args>
  Factory& AddFactory(Args&&... args) {
    auto factory = std::make_unique<Factory>(*this, std::forward<Args>(args)...);
    Factory& result = *factory;
    ComClassManager().AddObjectFactory(std::move(factory));
    return result;
  }

  // The module's own type library (TYPELIB 1 of the module file), loaded on first use; raises EOleSysError.
  ITypeLib* TypeLib();
  // The type library's name: the first half of every ProgID of the server.
  std::string ServerName();
  // The module's file name, in its short form when it contains a blank (as COM registration writes it).
  std::string ServerFileName() const;

  // Type library, then every factory's UpdateRegistry; unregistration does the same in the same order.
  void UpdateRegistry(bool Register);
  // The same for the given users; factories ask Scope() while it runs.
  void UpdateRegistry(bool Register, qp::com::RegistrationScope scope);
  qp::com::RegistrationScope Scope() const noexcept { return scope_; }

  // The four exports.
  HRESULT GetClassObject(REFCLSID classId, REFIID riid, void** ppv) noexcept;
  HRESULT CanUnloadNow() const noexcept;
  HRESULT RegisterServer() noexcept;
  HRESULT UnregisterServer() noexcept;
  // DllInstall: registers (Install) or unregisters for the scope its command line names; E_INVALIDARG for
  // another command line.
  HRESULT Install(bool Install, LPCWSTR commandLine) noexcept;

 private:
  TComServer() = default;
  qp::com::ComPtr<ITypeLib> typeLib_;
  qp::com::RegistrationScope scope_ = qp::com::RegistrationScope::AllUsers;
};

inline TComServer& ComServer() {
  return TComServer::Instance();
}

}  // namespace vcl
