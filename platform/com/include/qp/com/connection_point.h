// Connection points for objects that fire events: the container, the points, and firing to every sink.
#pragma once

#include <winapi.h>

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "qp/com/com_ptr.h"
#include "qp/com/unique.h"
#include "qp/com/variant.h"

namespace qp::com {

class ConnectionPointContainer;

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
  // advise order. args are in declaration order (first argument first); the DISPPARAMS gets them reversed.
  // A sink unadvised during the firing is not called afterwards (and stays alive until its call returns);
  // a failing sink does not stop the others. The object is kept alive during the firing (a sink may drop
  // the last reference). Returns the number of sinks called.
  std::size_t FireVariants(DISPID dispid, std::span<const VARIANT> args);
  template <class... Args>
  std::size_t Fire(DISPID dispid, const Args&... args) {
    UniqueVariant values[sizeof...(Args) > 0 ? sizeof...(Args) : 1] = {MakeVariant(args)...};
    std::vector<VARIANT> view;
    view.reserve(sizeof...(Args));
    for (std::size_t i = 0; i < sizeof...(Args); ++i) view.push_back(values[i].get());
    return FireVariants(dispid, view);
  }

 private:
  struct Connection {
    DWORD cookie;
    ComPtr<IUnknown> sink;     // as advised, for EnumConnections
    ComPtr<IDispatch> events;  // the event interface (a dispinterface) or IDispatch
  };

  ConnectionPointContainer& container_;
  IID eventIid_;
  std::vector<Connection> sinks_;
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
