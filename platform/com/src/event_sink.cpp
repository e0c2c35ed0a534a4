// The client-side event sink and the RAII connection that advises it.
#include "qp/com/event_sink.h"

#include <algorithm>
#include <span>

#include "qp/com/connection_point.h"
#include "qp/com/result.h"

namespace qp::com {

// Delivers the dispatch events of a COM source to one C++ callback and manages the registration
// that makes them arrive. EventConnection finds the source's connection point for the event
// interface, advises the sink there and keeps point and cookie for the later Unadvise. The source
// then calls EventSink::Invoke, which reorders the arguments and runs the callback. Invoke and
// Clear share a nesting count and a cleared flag, so that a callback can clear its own sink.
EventSink::EventSink(REFIID eventIid, Callback callback)
    : eventIid_(eventIid), callback_(std::move(callback)) {}

// A dispinterface adds no vtable entries to IDispatch, so a request for the event IID is answered
// with the IDispatch pointer.
void* EventSink::FindInterface(REFIID riid) noexcept {
  return IsEqualIID(riid, eventIid_) ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT STDMETHODCALLTYPE EventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) {
  if (!typeInfo) return E_POINTER;
  *typeInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}

void EventSink::Clear() noexcept {
  // The callback must not be destroyed while it runs.
  if (dispatching_ > 0)
    cleared_ = true;
  else
    callback_ = nullptr;
}

HRESULT STDMETHODCALLTYPE EventSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                            EXCEPINFO*, UINT*) {
  (void)ComBoundary([&] {
    // Once cleared, events that arrive while an outer callback is still running are ignored too.
    if (!callback_ || cleared_) return;
    struct DispatchScope {
      EventSink& sink;
      explicit DispatchScope(EventSink& s) noexcept : sink(s) { ++sink.dispatching_; }
      // Runs on an exception as well. With two nested events the count goes 2, 1, 0, and a
      // callback cleared meanwhile is destroyed only at 0.
      ~DispatchScope() {
        if (--sink.dispatching_ == 0 && sink.cleared_) {
          sink.cleared_ = false;
          sink.callback_ = nullptr;
        }
      }
    } scope(*this);
    // The min keeps the unsigned subtraction from wrapping. With cArgs 3 and cNamedArgs 1 there
    // are 2 positional arguments, taken from rgvarg[2] and then rgvarg[1].
    const UINT positional =
        params && params->rgvarg ? params->cArgs - std::min(params->cNamedArgs, params->cArgs) : 0;
    details::ArgumentBuffer args(positional);
    // rgvarg holds the last argument first, and named arguments before positional ones.
    for (UINT i = 0; i < positional; ++i) args.data()[i] = params->rgvarg[params->cArgs - 1 - i];
    callback_(member, std::span<const VARIANT>(args.data(), args.size()));
  });
  return S_OK;
}

EventConnection::EventConnection(IUnknown* source, REFIID eventIid, IUnknown* sink) {
  QP_THROW_IF_FAILED(Connect(source, eventIid, sink));
}

EventConnection::EventConnection(EventConnection&& other) noexcept
    : point_(std::move(other.point_)), cookie_(std::exchange(other.cookie_, 0)) {}

EventConnection& EventConnection::operator=(EventConnection&& other) noexcept {
  if (this != &other) {
    Disconnect();
    point_ = std::move(other.point_);
    cookie_ = std::exchange(other.cookie_, 0);
  }
  return *this;
}

HRESULT EventConnection::Connect(IUnknown* source, REFIID eventIid, IUnknown* sink) noexcept {
  // Any earlier connection ends first, so a failed Connect leaves the object disconnected.
  Disconnect();
  if (!source || !sink) return E_POINTER;
  ComPtr<IConnectionPointContainer> container;
  QP_RETURN_IF_FAILED(source->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void()));
  ComPtr<IConnectionPoint> point;
  QP_RETURN_IF_FAILED(container->FindConnectionPoint(eventIid, point.put()));
  DWORD cookie = 0;
  QP_RETURN_IF_FAILED(point->Advise(sink, &cookie));
  point_ = std::move(point);
  cookie_ = cookie;
  return S_OK;
}

void EventConnection::Disconnect() noexcept {
  if (!point_) return;
  // The members are emptied before the outgoing call, so a nested Disconnect finds nothing to
  // unadvise a second time.
  ComPtr<IConnectionPoint> point = std::move(point_);
  const DWORD cookie = std::exchange(cookie_, 0);
  (void)point->Unadvise(cookie);
}

}  // namespace qp::com
