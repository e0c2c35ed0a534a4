// COM objects and their class factories: TComObject, TAutoObject, TComObjectFactory, TAutoObjectFactory.
#pragma once

#include <winapi.h>

#include <memory>
#include <string>
#include <vector>

#include "qp/com/com_ptr.h"
#include "qp/com/dispatch.h"
#include "qp/com/object.h"
#include "qp/com/registration.h"
#include "vcl/SysUtils.h"
#include "vcl/System.h"

namespace vcl {

class TComServer;
class TComObjectFactory;

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };

// The C++ side of an object that a factory makes. The factory records itself in the object and runs
// Initialize right after construction; an exception there fails the creation request.
class TComObject : public TObject {
 public:
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  virtual ~TComObject() = default;

  virtual void Initialize() {}
  TComObjectFactory* Factory() const noexcept { return factory_; }
  // The object's IUnknown; no reference added.
  virtual IUnknown* ComUnknown() noexcept = 0;

 protected:
  TComObject() = default;

 private:
  friend class TComObjectFactory;
  TComObjectFactory* factory_ = nullptr;
};

// An automation object: IDispatch answered from the module's type library for its default interface
// (TAutoObjectOf supplies it).
class TAutoObject : public TComObject {
 protected:
  TAutoObject() = default;
};

// The COM object of an automation class: Base holds the behaviour (a TAutoObject, possibly implementing
// further dual interfaces named by `using ComInterface = ...`), DefaultInterface is the coclass's default
// dual interface, answered through the type library.
template <class Derived, class Base, class DefaultInterface, class... Others>
class TAutoObjectOf
    : public qp::com::ComObject<Derived, qp::com::TypeInfoDispatch<DefaultInterface>, Base, Others...> {
 public:
  IUnknown* ComUnknown() noexcept override { return this->Identity(); }

  // One IDispatch for every dual interface of the object.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return qp::com::TypeInfoDispatch<DefaultInterface>::GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return qp::com::TypeInfoDispatch<DefaultInterface>::GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    return qp::com::TypeInfoDispatch<DefaultInterface>::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    return qp::com::TypeInfoDispatch<DefaultInterface>::Invoke(member, riid, lcid, flags, params, result,
                                                               excepInfo, argErr);
  }

 protected:
  TAutoObjectOf() = default;
  ~TAutoObjectOf() override = default;
};

// A class reference for a factory: how to construct an object of the class (reference count 1).
struct TComClass {
  const char* ClassName;
  TComObject* (*Create)();
};

template <class T>
constexpr TComClass ComClassOf(const char* name) {
  return {name, []() -> TComObject* { return new T(); }};
}

// A row of a class registration: {root, key, value name ("" for the default), data}.
using TRegistryRow = qp::com::RegistryRow;

// The class factory of one class: how to create its objects and what it registers. The server's class
// manager keeps it for the module's lifetime; DllGetClassObject hands out the COM kit's IClassFactory
// around it, whose references count as factory references of the server (DllCanUnloadNow).
class TComObjectFactory : public TObject {
 public:
  TComObjectFactory(TComServer& ComServer, TComClass ComClass, const CLSID& ClassID, std::string ClassName,
                    std::string Description, TClassInstancing Instancing, TThreadingModel ThreadingModel);
  TComObjectFactory(const TComObjectFactory&) = delete;
  TComObjectFactory& operator=(const TComObjectFactory&) = delete;
  ~TComObjectFactory() override = default;

  // A new object (reference count 1, this factory recorded in it, Initialize run) answering riid. When
  // construction or Initialize raises, the message is shown in a box captioned "DAX Error" (ShowErrors)
  // and the exception passes on: the class factory fails the request with E_UNEXPECTED.
  HRESULT CreateInstance(REFIID riid, void** ppv);

  // Writes (true) or removes (false) the class's standard COM registration: the rows of Registration().
  virtual void UpdateRegistry(bool Register);

  const CLSID& ClassID() const noexcept { return classId_; }
  const std::string& ClassName() const {
    EnsureNames();
    return className_;
  }
  const std::string& Description() const {
    EnsureNames();
    return description_;
  }
  std::string ProgID() const;
  TComServer& ComServer() const noexcept { return comServer_; }
  TComClass ComClass() const noexcept { return comClass_; }
  bool ShowErrors() const noexcept { return showErrors_; }
  void SetShowErrors(bool value) noexcept { showErrors_ = value; }

  // What the class registers: class id, ProgID, description and threading model.
  virtual qp::com::ClassRegistration Registration() const;
  // The rows that registration writes, in order; unregistration deletes their keys in the reverse order of
  // their first appearance (TypeLib, Version, ProgID of the class, {ProgID}\Clsid, {ProgID}, InprocServer32,
  // the class key).
  std::vector<TRegistryRow> RegistryRows() const;

 protected:
  // Fills in a name and description that the constructor did not know (read on first use, not while the
  // library is being loaded).
  virtual void LoadNames(std::string& className, std::string& description) const;

 private:
  void EnsureNames() const {
    if (namesKnown_) return;
    LoadNames(className_, description_);
    namesKnown_ = true;
  }

  TComServer& comServer_;
  TComClass comClass_;
  CLSID classId_;
  mutable std::string className_;
  mutable std::string description_;
  mutable bool namesKnown_ = false;
  TClassInstancing instancing_;
  TThreadingModel threadingModel_;
  bool showErrors_ = true;
};

// The factory of an automation class: name and description come from the coclass in the server's type
// library; the registration adds the type library's version and id.
class TAutoObjectFactory : public TComObjectFactory {
 public:
  TAutoObjectFactory(TComServer& ComServer, TComClass AutoClass, const CLSID& ClassID,
                     TClassInstancing Instancing, TThreadingModel ThreadingModel);

  qp::com::ClassRegistration Registration() const override;

 protected:
  void LoadNames(std::string& className, std::string& description) const override;
};

// The module's class factories, kept from their creation until the module is unloaded.
class TComClassManager {
 public:
  TComClassManager() = default;
  TComClassManager(const TComClassManager&) = delete;
  TComClassManager& operator=(const TComClassManager&) = delete;

  void AddObjectFactory(std::unique_ptr<TComObjectFactory> factory);
  // nullptr when no factory serves the class.
  TComObjectFactory* GetFactoryFromClassID(const CLSID& classId) const noexcept;
  // In the order they were added.
  const std::vector<std::unique_ptr<TComObjectFactory>>& Factories() const noexcept { return factories_; }

 private:
  std::vector<std::unique_ptr<TComObjectFactory>> factories_;
};

// The module's class manager.
TComClassManager& ComClassManager();

}  // namespace vcl
