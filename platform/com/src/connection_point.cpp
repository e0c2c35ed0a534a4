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
    // Every connection may be unadvised during one firing: room for all of them now.
    retired_.reserve(retired_.size() + sinks_.size() + 1);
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
  // A sink unadvised during a firing may be the one being called: it lives until the firing ends.
  if (firing_ > 0) retired_.push_back(std::move(removed));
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

std::vector<ConnectionPoint::Connection>::iterator ConnectionPoint::NextAfter(DWORD cookie) noexcept {
  return std::upper_bound(sinks_.begin(), sinks_.end(), cookie,
                          [](DWORD wanted, const Connection& c) { return wanted < c.cookie; });
}

std::size_t ConnectionPoint::FireVariants(DISPID dispid, std::span<const VARIANT> args) {
  // Sinks advised from here on have higher cookies and wait for the next firing.
  const DWORD end = nextCookie_;
  struct FiringScope {
    ConnectionPoint& point;
    explicit FiringScope(ConnectionPoint& p) noexcept : point(p) { ++point.firing_; }
    ~FiringScope() {
      if (--point.firing_ > 0) return;
      // Released one at a time: a release may call back into the point.
      while (!point.retired_.empty()) {
        Connection gone = std::move(point.retired_.back());
        point.retired_.pop_back();
      }
      if (point.orphaned_) delete &point;
    }
  } scope(*this);

  details::ArgumentBuffer values(args.size());
  std::size_t called = 0;
  // Walking by cookie rather than by position: the list may change under every call.
  for (DWORD last = 0;;) {
    const auto next = NextAfter(last);
    if (next == sinks_.end() || next->cookie >= end) break;
    last = next->cookie;
    IDispatch* events = next->events.get();  // kept alive by sinks_ or retired_ until the firing ends
    // A sink may change the arguments it is given; every sink gets the original values.
    std::reverse_copy(args.begin(), args.end(), values.data());
    DISPPARAMS params{values.size() ? values.data() : nullptr, nullptr, static_cast<UINT>(values.size()), 0};
    VARIANT result;
    result.vt = VT_EMPTY;  // all an event's answer needs: it is cleared only when a sink set it
    UINT argErr = 0;
    const HRESULT hr = events->Invoke(dispid, GUID{}, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                      nullptr, &argErr);
    if (result.vt != VT_EMPTY) VariantClear(&result);
    if (FAILED(hr)) details::ReportFailure(hr, "event sink Invoke", __FILE__, __LINE__);
    ++called;
  }
  return called;
}

ConnectionPointContainer::~ConnectionPointContainer() {
  // A sink dropped the last reference while a point fires: that point outlives the object until its
  // firing ends (it touches only itself from here on).
  for (auto& point : points_) {
    if (point->firing_ == 0) continue;
    point->orphaned_ = true;
    (void)point.release();
  }
}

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
