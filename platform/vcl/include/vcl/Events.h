// Events: method pointers (object + member function) and the one guarded-firing helper.
#pragma once

#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "vcl/SysUtils.h"

namespace vcl {

class TObject;

// An untyped member function: its bytes, the invoker that knows its class, and its signature.
struct TMethodCode {
  alignas(void*) unsigned char Member[2 * sizeof(void*)] = {};
  void (*Invoker)() = nullptr;
  const std::type_info* Signature = nullptr;

  bool Assigned() const noexcept { return Invoker != nullptr; }
  friend bool operator==(const TMethodCode& a, const TMethodCode& b) noexcept {
    return a.Invoker == b.Invoker && std::memcmp(a.Member, b.Member, sizeof a.Member) == 0;
  }

  template <class C, class R, class... A>
  static TMethodCode Make(R (C::*method)(A...));
  template <class C, class R, class... A>
  static TMethodCode Make(R (C::*method)(A...) const);
};

// An untyped method pointer: what the stored form binds and the writer names.
struct TMethod {
  TObject* Data = nullptr;
  TMethodCode Code;

  bool Assigned() const noexcept { return Data != nullptr && Code.Assigned(); }
  friend bool operator==(const TMethod& a, const TMethod& b) noexcept {
    return a.Data == b.Data && a.Code == b.Code;
  }
};

namespace detail {

template <class M, class C, class R, class... A>
R InvokeMember(TObject* object, const unsigned char* member, A... args) {
  M method;
  std::memcpy(&method, member, sizeof method);
  return (static_cast<C*>(object)->*method)(static_cast<A&&>(args)...);
}

template <class M, class C, class R, class... A>
TMethodCode MakeCode(M method) {
  static_assert(sizeof(M) <= sizeof(TMethodCode::Member), "member function pointer too large");
  TMethodCode code;
  std::memcpy(code.Member, &method, sizeof method);
  code.Invoker = reinterpret_cast<void (*)()>(&InvokeMember<M, C, R, A...>);
  code.Signature = &typeid(R(A...));
  return code;
}

}  // namespace detail

template <class C, class R, class... A>
TMethodCode TMethodCode::Make(R (C::*method)(A...)) {
  return detail::MakeCode<R (C::*)(A...), C, R, A...>(method);
}
template <class C, class R, class... A>
TMethodCode TMethodCode::Make(R (C::*method)(A...) const) {
  return detail::MakeCode<R (C::*)(A...) const, C, R, A...>(method);
}

template <class Signature>
class TMethodPtr;

// A method pointer of one signature: assign with (object, &Class::Method), clear, compare, test, call.
// The object's class must derive from TObject (a stored form binds methods of the module by name).
template <class R, class... A>
class TMethodPtr<R(A...)> {
 public:
  using Signature = R(A...);

  TMethodPtr() = default;
  TMethodPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): `event = nullptr` clears
  // The object may be of a class derived from the one that declares the method.
  template <class O, class C>
  requires std::is_base_of_v<C, O> TMethodPtr(O* object, R (C::*method)(A...))
      : method_{Base(static_cast<C*>(object)), TMethodCode::Make(method)} {
    if (!object) method_ = {};
  }
  template <class O, class C>
  requires std::is_base_of_v<C, O> TMethodPtr(O* object, R (C::*method)(A...) const)
      : method_{Base(static_cast<C*>(object)), TMethodCode::Make(method)} {
    if (!object) method_ = {};
  }

  // Adopts an untyped method; one of another signature gives an unassigned pointer (see Accepts).
  static TMethodPtr FromMethod(const TMethod& method) {
    TMethodPtr result;
    if (method.Assigned() && Accepts(method.Code)) result.method_ = method;
    return result;
  }
  static bool Accepts(const TMethodCode& code) noexcept {
    return code.Signature != nullptr && *code.Signature == typeid(Signature);
  }
  static const std::type_info& SignatureType() noexcept { return typeid(Signature); }

  bool Assigned() const noexcept { return method_.Assigned(); }
  explicit operator bool() const noexcept { return Assigned(); }
  void Clear() noexcept { method_ = {}; }
  TObject* Object() const noexcept { return method_.Data; }
  const TMethod& Method() const noexcept { return method_; }

  // Calling an unassigned pointer is a programming error; check Assigned() or use FireEvent.
  R operator()(A... args) const {
    using Invoker = R (*)(TObject*, const unsigned char*, A...);
    return reinterpret_cast<Invoker>(method_.Code.Invoker)(method_.Data, method_.Code.Member,
                                                           static_cast<A&&>(args)...);
  }

  friend bool operator==(const TMethodPtr& a, const TMethodPtr& b) noexcept { return a.method_ == b.method_; }

 private:
  template <class C>
  static TObject* Base(C* object) {
    return object;
  }

  TMethod method_;
};

using TNotifyEvent = TMethodPtr<void(TObject* Sender)>;

// Guarded firing: calls the event if it is assigned. An Exception thrown by the handler is handed to
// onError (a module's DoError) and FireEvent returns normally; any other thrown object passes on.
// Returns true when the handler ran and returned.
template <class Event, class OnError, class... Args>
bool FireEvent(const Event& event, OnError&& onError, Args&&... args) {
  if (!event.Assigned()) return false;
  try {
    event(std::forward<Args>(args)...);
    return true;
  } catch (Exception& e) {
    onError(e);
    return false;
  }
}

}  // namespace vcl
