// Connection points: advise and unadvise, the enumerators, and firing an event to every sink.
#include "qp/com/connection_point.h"

#include <algorithm>

#include "qp/com/object.h"
#include "qp/com/result.h"

namespace qp::com {
namespace {

// Enumerates a snapshot of items; each one handed out carries a reference (CopyOut AddRefs).
template <class Enum, class Out, class Item, void (*CopyOut)(const Item&, Out*)>
class SnapshotEnumerator final : public ComObject<SnapshotEnumerator<Enum, Out, Item, CopyOut>, Enum> {
 public:
  explicit SnapshotEnumerator(std::vector<Item> items, ULONG position = 0)
      : items_(std::move(items)), position_(position) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Out* out, ULONG* fetched) override {
    if (!out || (count != 1 && !fetched)) return E_POINTER;
    ULONG done = 0;
    for (; done < count && position_ < items_.size(); ++done, ++position_)
      CopyOut(items_[position_], &out[done]);
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const ULONG left = static_cast<ULONG>(items_.size()) - position_;
    position_ += std::min(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Enum** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return ComBoundary([&] {
      *out = Make<SnapshotEnumerator>(items_, position_).detach();
      return S_OK;
    });
  }

 private:
  ~SnapshotEnumerator() override = default;
  std::vector<Item> items_;
  ULONG position_;
};

using ConnectionItem = std::pair<ComPtr<IUnknown>, DWORD>;
void CopyConnection(const ConnectionItem& item, CONNECTDATA* out) {
  item.first.copy_to(&out->pUnk);
  out->dwCookie = item.second;
}
void CopyPoint(const ComPtr<IConnectionPoint>& item, IConnectionPoint** out) {
  item.copy_to(out);
}
using ConnectionEnumerator =
    SnapshotEnumerator<IEnumConnections, CONNECTDATA, ConnectionItem, &CopyConnection>;
using PointEnumerator =
    SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*, ComPtr<IConnectionPoint>, &CopyPoint>;

}  // namespace

ConnectionPoint::ConnectionPoint(ConnectionPointContainer& container, REFIID eventIid)
    : container_(container), eventIid_(eventIid) {}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT STDMETHODCALLTYPE ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, __uuidof(IUnknown)) && !IsEqualIID(riid, __uuidof(IConnectionPoint)))
    return E_NOINTERFACE;
  *ppv = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ConnectionPoint::AddRef() {
  return container_.AddRef();
}
ULONG STDMETHODCALLTYPE ConnectionPoint::Release() {
  return container_.Release();
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = eventIid_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE
ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = &container_;
  container_.AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  return ComBoundary([&] {
    ComPtr<IDispatch> events;
    if (FAILED(sink->QueryInterface(eventIid_, events.put_void())) &&
        FAILED(sink->QueryInterface(__uuidof(IDispatch), events.put_void())))
      return CONNECT_E_CANNOTCONNECT;
    const DWORD assigned = nextCookie_++;
    sinks_.push_back(Connection{assigned, ComPtr<IUnknown>(sink), std::move(events)});
    *cookie = assigned;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Unadvise(DWORD cookie) {
  const auto found = std::find_if(sinks_.begin(), sinks_.end(),
                                  [cookie](const Connection& c) { return c.cookie == cookie; });
  if (found == sinks_.end()) return CONNECT_E_NOCONNECTION;
  // The sink may be released here, and its release may call back into this point: take it out first.
  Connection removed = std::move(*found);
  sinks_.erase(found);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  *connections = nullptr;
  return ComBoundary([&] {
    std::vector<ConnectionItem> items;
    items.reserve(sinks_.size());
    for (const Connection& c : sinks_) items.emplace_back(c.sink, c.cookie);
    *connections = Make<ConnectionEnumerator>(std::move(items)).detach();
    return S_OK;
  });
}

std::size_t ConnectionPoint::FireVariants(DISPID dispid, std::span<const VARIANT> args) {
  // A sink may drop the last reference to the firing object: hold one until the loop is done.
  ComPtr<IConnectionPointContainer> keepAlive(&container_);
  // The snapshot keeps every sink alive through its own call, whatever the sinks do to the list.
  std::vector<std::pair<DWORD, ComPtr<IDispatch>>> targets;
  targets.reserve(sinks_.size());
  for (const Connection& c : sinks_) targets.emplace_back(c.cookie, c.events);

  const std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  std::vector<VARIANT> values;  // one buffer for every sink's copy
  std::size_t called = 0;
  for (auto& [cookie, events] : targets) {
    const DWORD wanted = cookie;
    const bool stillAdvised = std::any_of(sinks_.begin(), sinks_.end(),
                                          [wanted](const Connection& c) { return c.cookie == wanted; });
    if (!stillAdvised) continue;
    // A sink may change the arguments it is given; every sink gets the original values.
    values.assign(reversed.begin(), reversed.end());
    DISPPARAMS params{values.empty() ? nullptr : values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    UniqueVariant result;
    UINT argErr = 0;
    const HRESULT hr = events->Invoke(dispid, GUID{}, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                      result.put(), nullptr, &argErr);
    if (FAILED(hr)) details::ReportFailure(hr, "event sink Invoke", __FILE__, __LINE__);
    ++called;
  }
  return called;
}

ConnectionPointContainer::~ConnectionPointContainer() = default;

ConnectionPoint& ConnectionPointContainer::AddConnectionPoint(REFIID eventIid) {
  points_.push_back(std::make_unique<ConnectionPoint>(*this, eventIid));
  return *points_.back();
}

ConnectionPoint* ConnectionPointContainer::Point(REFIID eventIid) noexcept {
  for (auto& point : points_)
    if (IsEqualIID(point->EventIid(), eventIid)) return point.get();
  return nullptr;
}

HRESULT STDMETHODCALLTYPE ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  *points = nullptr;
  return ComBoundary([&] {
    std::vector<ComPtr<IConnectionPoint>> items;
    items.reserve(points_.size());
    for (auto& point : points_) items.emplace_back(point.get());
    *points = Make<PointEnumerator>(std::move(items)).detach();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ConnectionPointContainer::FindConnectionPoint(REFIID eventIid,
                                                                        IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = Point(eventIid);
  if (!found) return CONNECT_E_NOCONNECTION;
  found->AddRef();
  *point = found;
  return S_OK;
}

}  // namespace qp::com
