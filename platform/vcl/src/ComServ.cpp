// The module's COM server: type library, class factories and the four exports.
#include "vcl/ComServ.h"

#include "qp/com/factory.h"
#include "qp/com/result.h"
#include "qp/com/server.h"
#include "qp/com/strings.h"
#include "qp/com/unique.h"

namespace vcl {

TComServer& TComServer::Instance() {
  static TComServer server;
  return server;
}

// Loads the library from this module's own file on first use and keeps it. The returned pointer is
// borrowed, so callers must not release it. While loading fails, each call throws and the next one
// tries again.
ITypeLib* TComServer::TypeLib() {
  if (!typeLib_) {
    const std::u16string path = qp::com::AnsiToWide(qp::com::ThisModuleFileName());
    const HRESULT hr = LoadTypeLib(qp::com::Ole(path), typeLib_.put());
    if (FAILED(hr)) throw EOleSysError("Error loading type library/DLL", hr);
  }
  return typeLib_.get();
}

std::string TComServer::ServerName() {
  qp::com::UniqueBstr name;
  // Index -1 asks for the documentation of the library itself rather than of one of its types.
  qp::com::ThrowIfFailed(TypeLib()->GetDocumentation(-1, name.put(), nullptr, nullptr, nullptr));
  return qp::com::WideToAnsi(qp::com::ToU16(name.get()));
}

// A path with a space is replaced by its short 8.3 form. If Windows cannot supply one, the long
// path is returned, so callers may still see spaces.
std::string TComServer::ServerFileName() const {
  std::string path = qp::com::ThisModuleFileName();
  if (path.find(' ') == std::string::npos) return path;
  char shortPath[MAX_PATH + 1] = "";
  const DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
  // On success the length excludes the terminator; 0 means failure, and a value of at least the
  // buffer size is the space that would have been needed.
  return length > 0 && length < sizeof shortPath ? std::string(shortPath, length) : path;
}

void TComServer::UpdateRegistry(bool Register) {
  UpdateRegistry(Register, qp::com::RegistrationScope::AllUsers);
}

void TComServer::UpdateRegistry(bool Register, qp::com::RegistrationScope scope) {
  // The library is loaded before anything is changed, so a module without one fails with the
  // registry untouched.
  ITypeLib* library = TypeLib();
  scope_ = scope;
  // The factories build their rows from scope_, so it has to hold for the whole call. The guard
  // resets it to AllUsers even when a step throws.
  const auto restoreScope = qp::com::MakeScopeExit([&] { scope_ = qp::com::RegistrationScope::AllUsers; });
  if (scope == qp::com::RegistrationScope::CurrentUser) {
    const auto rows = qp::com::TypeLibRegistryRows(library, qp::com::ThisModuleFileName(), scope);
    if (Register)
      qp::com::WriteRegistryRows(rows);
    else
      qp::com::DeleteRegistryKeys(rows);
  } else if (Register) {
    // RegisterTypeLib takes the path as a writable string on Windows.
    const std::u16string path = qp::com::AnsiToWide(qp::com::ThisModuleFileName());
    std::vector<OLECHAR> buffer(path.begin(), path.end());
    buffer.push_back(0);
    qp::com::ThrowIfFailed(RegisterTypeLib(library, buffer.data(), nullptr));
  } else {
    TLIBATTR* attr = nullptr;
    qp::com::ThrowIfFailed(library->GetLibAttr(&attr));
    const auto releaseAttr = qp::com::MakeScopeExit([&] { library->ReleaseTLibAttr(attr); });
    // The library is identified by GUID, version, language and platform, all taken from the file
    // itself. The two tolerated codes let the removal go on to the classes.
    const HRESULT hr =
        UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
    // A library that is not registered has nothing to remove.
    if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS && hr != TYPE_E_LIBNOTREGISTERED)
      qp::com::ThrowIfFailed(hr);
  }
  for (const auto& factory : ComClassManager().Factories()) factory->UpdateRegistry(Register);
}

HRESULT TComServer::GetClassObject(REFCLSID classId, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The lambda keeps the bare factory pointer, which stays valid as long as the class manager
  // holds that factory.
  TComObjectFactory* factory = ComClassManager().GetFactoryFromClassID(classId);
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  return qp::com::GetClassFactory(
      [factory](REFIID iid, void** object) { return factory->CreateInstance(iid, object); }, riid, ppv);
}

HRESULT TComServer::CanUnloadNow() const noexcept {
  return qp::com::Server::Instance().CanUnloadNow();
}

HRESULT TComServer::RegisterServer() noexcept {
  // The exports must not let exceptions out, and any result other than S_OK is reported as plain
  // E_FAIL.
  return qp::com::ComBoundary([&] { UpdateRegistry(true); }, E_FAIL) == S_OK ? S_OK : E_FAIL;
}

HRESULT TComServer::UnregisterServer() noexcept {
  return qp::com::ComBoundary([&] { UpdateRegistry(false); }, E_FAIL) == S_OK ? S_OK : E_FAIL;
}

HRESULT TComServer::Install(bool Install, LPCWSTR commandLine) noexcept {
  const auto scope = qp::com::InstallScope(commandLine);
  // A command line that yields no scope is refused before the registry is touched.
  if (!scope) return E_INVALIDARG;
  return qp::com::ComBoundary([&] { UpdateRegistry(Install, *scope); }, E_FAIL) == S_OK ? S_OK : E_FAIL;
}

}  // namespace vcl
