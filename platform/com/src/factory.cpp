// The generic class factory and the class-table lookup behind DllGetClassObject.
#include "qp/com/factory.h"

namespace qp::com {

// Gives COM clients class factories and through them objects. GetClassObject searches the class
// table for the CLSID and passes the entry's creator to GetClassFactory, which wraps it in a
// ClassFactory; CreateInstance later runs that creator. Server holds the lock state that
// LockServer changes and CanUnloadNow reads.
HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return ComBoundaryAll([&] { return create_(riid, ppv); }, E_UNEXPECTED);
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
  Server::Instance().Lock(lock != FALSE);
  return S_OK;
}

HRESULT GetClassFactory(ClassFactory::Creator create, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return ComBoundary([&] {
    ComPtr<ClassFactory> factory = Make<ClassFactory>(std::move(create));
    // QueryInterface gives the caller its own reference; the local one ends with this scope, so an
    // unsupported riid leaves no factory behind.
    return factory->QueryInterface(riid, ppv);
  });
}

HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID riid,
                       void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& entry : classes)
    if (IsEqualCLSID(entry.clsid, clsid)) return GetClassFactory(entry.create, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() noexcept {
  return Server::Instance().CanUnloadNow();
}

}  // namespace qp::com
