// Connection points for objects that fire events: the container, the points, and firing to every sink.
#pragma once

#include <winapi.h>

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "qp/com/com_ptr.h"
#include "qp/com/unique.h"
#include "qp/com/variant.h"

namespace qp::com {

class ConnectionPointContainer;

// How many arguments an event call copies without allocating.
inline constexpr std::size_t kInlineArgs = 16;

namespace details {
// Clears the arguments of a firing that own something (strings, interfaces); plain values need no call.
struct ArgumentsCleared {
  VARIANT* values;
  std::size_t count;
  ~ArgumentsCleared() {
    for (std::size_t i = 0; i < count; ++i)
      if (values[i].vt != VT_EMPTY && values[i].vt != VT_I4 && values[i].vt != VT_BOOL)
        VariantClear(&values[i]);
  }
};

// An event's argument as a VARIANT the caller clears; the common plain values without a call.
template <class T>
VARIANT EventArgument(const T& value) {
  VARIANT v;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    v.vt = VT_I4;
    v.lVal = value;
  } else if constexpr (std::is_same_v<T, bool>) {
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    v = MakeVariant(value).release();
  }
  return v;
}

// The arguments of one event call, copied for it: on the stack up to kInlineArgs, on the heap beyond.
class ArgumentBuffer {
 public:
  explicit ArgumentBuffer(std::size_t count)
      : heap_(count > kInlineArgs ? std::make_unique<VARIANT[]>(count) : nullptr), count_(count) {}
  ArgumentBuffer(const ArgumentBuffer&) = delete;
  ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;

  VARIANT* data() noexcept { return heap_ ? heap_.get() : inline_; }
  std::size_t size() const noexcept { return count_; }

 private:
  VARIANT inline_[kInlineArgs];
  std::unique_ptr<VARIANT[]> heap_;
  std::size_t count_;
};
}  // namespace details

// One event interface's connection point. It lives inside its container and shares the container's
// reference count (a reference to the point keeps the container alive).
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(ConnectionPointContainer& container, REFIID eventIid);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // The sink must answer the event interface id or IDispatch (CONNECT_E_CANNOTCONNECT otherwise).
  // Cookies are never 0 and never reused by this point.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  // CONNECT_E_NOCONNECTION for a cookie that is not advised.
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  const IID& EventIid() const noexcept { return eventIid_; }
  std::size_t ConnectionCount() const noexcept { return sinks_.size(); }

  // Calls IDispatch::Invoke(dispid, DISPATCH_METHOD) on every sink advised when the firing starts, in
  // advise order. args are in declaration order (first argument first); the DISPPARAMS gets them reversed,
  // a fresh copy for each sink. A sink unadvised during the firing is not called afterwards (and stays alive
  // until the outermost firing returns); a sink advised during it waits for the next one; a failing sink
  // does not stop the others. A sink may drop the last reference to the object: the object goes then, and
  // its point finishes the firing with the sinks it has before it goes too. Nothing is allocated for up to
  // kInlineArgs arguments. Returns the number of sinks called.
  std::size_t FireVariants(DISPID dispid, std::span<const VARIANT> args);
  template <class... Args>
  std::size_t Fire(DISPID dispid, const Args&... args) {
    constexpr std::size_t count = sizeof...(Args);
    VARIANT values[count > 0 ? count : 1];
    for (VARIANT& v : values) v.vt = VT_EMPTY;
    const details::ArgumentsCleared cleared{values, count};
    std::size_t i = 0;
    ((values[i++] = details::EventArgument(args)), ...);
    return FireVariants(dispid, std::span<const VARIANT>(values, count));
  }

 private:
  struct Connection {
    DWORD cookie;
    ComPtr<IUnknown> sink;     // as advised, for EnumConnections
    ComPtr<IDispatch> events;  // the event interface (a dispinterface) or IDispatch
  };

  ConnectionPointContainer& container_;
  IID eventIid_;
  // The first connection with a cookie above `cookie`. Cookies grow in advise order, so sinks_ stays sorted
  // by cookie.
  std::vector<Connection>::iterator NextAfter(DWORD cookie) noexcept;

  std::vector<Connection> sinks_;
  // Connections unadvised while a firing runs, released when the outermost firing ends; Advise reserves
  // room for them, so an Unadvise during a firing does not allocate.
  std::vector<Connection> retired_;
  int firing_ = 0;
  bool orphaned_ = false;  // its object went during a firing: the point deletes itself when that ends
  friend class ConnectionPointContainer;
  DWORD nextCookie_ = 1;
};

// Entry for a ComObject interface table: ComObject<Derived, IMyObject, ConnectionPointContainer>.
// Derived's constructor declares its event interfaces with AddConnectionPoint.
class ConnectionPointContainer : public IConnectionPointContainer {
 public:
  using ComInterface = IConnectionPointContainer;

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  // CONNECT_E_NOCONNECTION for an event interface the object does not declare.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID eventIid, IConnectionPoint** point) override;

  // The point for eventIid, or nullptr.
  ConnectionPoint* Point(REFIID eventIid) noexcept;

  // Fires on the point of eventIid (nothing when the object has none). Returns the number of sinks called.
  template <class... Args>
  std::size_t Fire(REFIID eventIid, DISPID dispid, const Args&... args) {
    ConnectionPoint* point = Point(eventIid);
    return point ? point->Fire(dispid, args...) : 0;
  }

 protected:
  ConnectionPointContainer() = default;
  ~ConnectionPointContainer();
  ConnectionPoint& AddConnectionPoint(REFIID eventIid);

 private:
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

}  // namespace qp::com
