// The generic class factory, the class table {CLSID, create function} and the exports built on them.
#pragma once

#include <winapi.h>

#include <functional>
#include <span>
#include <utility>

#include "qp/com/object.h"
#include "qp/com/result.h"

namespace qp::com {

// Creates a new object and answers its interface riid into *ppv (nullptr on failure).
using CreateFunction = HRESULT (*)(REFIID riid, void** ppv);

// The usual create function: Make<T>(), QueryInterface, Release; returns the QueryInterface result.
// Any exception of T's constructor fails the request with E_UNEXPECTED (reported to the failure logger).
template <class T>
HRESULT CreateInstanceOf(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return ComBoundaryAll(
      [&] {
        ComPtr<T> object = Make<T>();
        return object->QueryInterface(riid, ppv);
      },
      E_UNEXPECTED);
}

struct ClassEntry {
  CLSID clsid;
  CreateFunction create;
};

// IClassFactory around a create function (a CreateFunction, or any callable with its signature that
// carries its class's data). Counts as a factory reference of the Server while it lives.
class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
 public:
  using Creator = std::function<HRESULT(REFIID riid, void** ppv)>;
  explicit ClassFactory(Creator create) noexcept : ComObject(CountAs::Factory), create_(std::move(create)) {}

  // CLASS_E_NOAGGREGATION for an outer unknown; otherwise the create function's result (E_UNEXPECTED when it
  // throws).
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ClassFactory() override = default;
  Creator create_;
};

// What DllGetClassObject answers for a class it serves: interface riid of a new ClassFactory around
// `create` (E_NOINTERFACE when the factory lacks it); *ppv is nullptr on every failure.
HRESULT GetClassFactory(ClassFactory::Creator create, REFIID riid, void** ppv) noexcept;

// DllGetClassObject from a class table: the factory's interface riid for a listed CLSID (E_NOINTERFACE when
// the factory lacks it), CLASS_E_CLASSNOTAVAILABLE for any other CLSID; *ppv is nullptr on every failure.
HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID riid, void** ppv) noexcept;
// DllCanUnloadNow: the module's Server decides.
HRESULT CanUnloadNow() noexcept;

}  // namespace qp::com
