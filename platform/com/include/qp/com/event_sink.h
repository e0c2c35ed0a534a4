// Client side of events: a dispatch sink that hands events to a C++ callback, and an RAII advise.
#pragma once

#include <winapi.h>

#include <functional>
#include <span>

#include "qp/com/com_ptr.h"
#include "qp/com/object.h"

namespace qp::com {

// An IDispatch object for an event interface: Invoke passes the DISPID and the positional arguments in
// declaration order (first argument first) to the callback and always answers S_OK (an exception of the
// callback is reported to the failure logger and goes no further). QueryInterface also answers eventIid.
class EventSink final : public ComObject<EventSink, IDispatch> {
 public:
  using Callback = std::function<void(DISPID, std::span<const VARIANT>)>;

  EventSink(REFIID eventIid, Callback callback);

  // Stops delivery (for example before the receiver goes away while a connection still holds the sink).
  // Called by the callback itself, it takes effect when that call returns.
  void Clear() noexcept;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

 protected:
  void* FindInterface(REFIID riid) noexcept override;

 private:
  ~EventSink() override = default;
  IID eventIid_;
  Callback callback_;
  int dispatching_ = 0;   // Invoke calls in progress (an event may fire another)
  bool cleared_ = false;  // Clear was called during one of them
};

// Advises a sink on source's connection point for eventIid and unadvises in its destructor. Movable.
class EventConnection {
 public:
  EventConnection() = default;
  // Throws ComError when source has no such connection point or refuses the sink.
  EventConnection(IUnknown* source, REFIID eventIid, IUnknown* sink);
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;
  EventConnection(EventConnection&& other) noexcept;
  EventConnection& operator=(EventConnection&& other) noexcept;
  ~EventConnection() { Disconnect(); }

  // The same as the constructor, as a status (a previous connection is dropped first).
  HRESULT Connect(IUnknown* source, REFIID eventIid, IUnknown* sink) noexcept;
  // Unadvises (its status is ignored: the source may already have dropped the sink).
  void Disconnect() noexcept;

  bool Connected() const noexcept { return static_cast<bool>(point_); }
  DWORD Cookie() const noexcept { return cookie_; }

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace qp::com
