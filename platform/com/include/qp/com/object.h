// ComObject<Derived, Interfaces...>: reference counting and QueryInterface from a table of interfaces.
#pragma once

#include <winapi.h>

#include <atomic>
#include <type_traits>
#include <utility>

#include "qp/com/com_ptr.h"
#include "qp/com/server.h"

namespace qp::com {

// An entry of the interface table is either a COM interface or an implementation class that declares
// `using ComInterface = I;` (for example TypeInfoDispatch<I> or ConnectionPointContainer).
namespace details {
template <class T>
struct InterfaceOf {
  using type = T;
};
template <class T>
requires requires {
  typename T::ComInterface;
}
struct InterfaceOf<T> {
  using type = typename T::ComInterface;
};
template <class T>
using InterfaceOfT = typename InterfaceOf<T>::type;
template <class T, class... Rest>
struct FirstOf {
  using type = T;
};
}  // namespace details

// How an object counts towards the module's Server.
enum class CountAs { Object, Factory };

// Base of every COM object of ours:
// - QueryInterface answers IUnknown, each interface of the table, and IDispatch when an interface of the
//   table derives from it (the first such); anything else goes to FindInterface, then E_NOINTERFACE;
// - the reference count starts at 1: the creator owns the first reference (see Make);
// - the destructor is not public: the object is deleted by its last Release;
// - the object counts in the module's Server while it lives.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");

 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    void* found = nullptr;
    if (IsEqualIID(riid, __uuidof(IUnknown))) {
      found = Identity();
    } else if (!((found = Match<Interfaces>(riid)) || ...)) {
      if (IsEqualIID(riid, __uuidof(IDispatch))) found = FirstDispatch<Interfaces...>();
      if (!found) found = FindInterface(riid);
    }
    if (!found) return E_NOINTERFACE;
    AddRef();
    *ppv = found;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) {
      // A destructor that takes and drops a reference to its own object (firing a last event, handing itself
      // to a helper) must not delete it a second time.
      refs_ = 1;
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // The object's IUnknown (its first interface); no reference added.
  IUnknown* Identity() noexcept {
    return static_cast<details::InterfaceOfT<typename details::FirstOf<Interfaces...>::type>*>(this);
  }
  long RefCount() const noexcept { return refs_.load(); }

 protected:
  explicit ComObject(CountAs countAs = CountAs::Object) noexcept : countAs_(countAs) {
    if (countAs_ == CountAs::Object)
      Server::Instance().ObjectCreated();
    else
      Server::Instance().FactoryCreated();
  }
  virtual ~ComObject() {
    if (countAs_ == CountAs::Object)
      Server::Instance().ObjectDestroyed();
    else
      Server::Instance().FactoryDestroyed();
  }

  // Interfaces outside the table (an event interface id answered by a sink, a tear-off); no AddRef here.
  virtual void* FindInterface(REFIID) noexcept { return nullptr; }

 private:
  template <class Entry>
  void* Match(REFIID riid) noexcept {
    using I = details::InterfaceOfT<Entry>;
    if (IsEqualIID(riid, __uuidof(I))) return static_cast<I*>(this);
    return nullptr;
  }
  template <class Entry, class... Rest>
  void* FirstDispatch() noexcept {
    using I = details::InterfaceOfT<Entry>;
    if constexpr (std::is_base_of_v<IDispatch, I>) {
      return static_cast<IDispatch*>(static_cast<I*>(this));
    } else if constexpr (sizeof...(Rest) > 0) {
      return FirstDispatch<Rest...>();
    } else {
      return nullptr;
    }
  }

  std::atomic<long> refs_{1};
  CountAs countAs_;
};

// Creates a COM object and hands over the creator's reference.
template <class T, class... Args>
ComPtr<T> Make(Args&&... args) {
  return Attach(new T(std::forward<Args>(args)...));
}

}  // namespace qp::com
