// A tiny in-process server built only on qp::com: one class, its factory, its registration, the four exports.
// Its type library: tiny_typelib_native.cpp on the native target, win32/tiny.idl as TYPELIB 1 on Windows.
#include <winapi.h>

#include "qp/com/com.h"
#include "qp/com/registration.h"
#include "tiny.h"

namespace {

using namespace qp::com;

// Serves one COM class with two dual interfaces and an event source. A client's request goes from
// DllGetClassObject through the class table to a factory that creates the object; Ping then fires
// back to the sinks advised on the connection point made in the constructor. Registering and
// unregistering start from the same rows, so the keys removed are the ones written.
class Tiny final : public ComObject<Tiny, TypeInfoDispatch<ITiny>, TypeInfoDispatch<ITinyOther>,
                                    ConnectionPointContainer> {
 public:
  Tiny() { AddConnectionPoint(tiny::kEvents); }

  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Ping(LONG value) override {
    return ComBoundary([&] { Fire(tiny::kEvents, tiny::kDispidPinged, std::int32_t{value}, u"pong"); });
  }
  HRESULT STDMETHODCALLTYPE Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // If the allocation throws, the caller still finds the null set above. On success release()
    // passes the string on, and the caller has to free it.
    return ComBoundary([&] { *name = ToBstr(u"tiny").release(); });
  }

 private:
  ~Tiny() override = default;
};

const ClassEntry kClasses[] = {{tiny::kClsid, &CreateInstanceOf<Tiny>}};

std::vector<RegistryRow> Rows() {
  return ClassRegistryRows(
      {tiny::kClsid, tiny::kProgId, tiny::kDescription, "Apartment", "1.0", tiny::kLibid},
      ThisModuleFileName());
}

}  // namespace

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GetClassObject(kClasses, clsid, riid, ppv);
}

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return CanUnloadNow();
}

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
  // SELFREG_E_CLASS is the fallback for exceptions that carry no status of their own.
  return ComBoundary([] { WriteRegistryRows(Rows()); }, SELFREG_E_CLASS);
}

QP_COM_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return ComBoundary([] { DeleteRegistryKeys(Rows()); }, SELFREG_E_CLASS);
}
