// TOleServer: creating the server object, advising its events and handing them to the wrapper.
#include "vcl/OleServer.h"

#include <cstdio>

#include "qp/com/object.h"

namespace vcl {

namespace {
// MK_E_UNAVAILABLE: no running object of the class can be found.
constexpr HRESULT kStatusUnavailable = static_cast<HRESULT>(0x800401E3L);

bool IsNullGuid(const GUID& guid) {
  static const GUID kNull = {};
  return IsEqualGUID(guid, kNull);
}
}  // namespace

void OleServerError(HRESULT status, std::string message) {
  if (message.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "OLE error %08X", static_cast<unsigned>(status));
    message = text;
  }
  throw EOleSysError(std::move(message), status);
}

TOleServer::TOleServer(TComponent* owner) : TComponent(owner) {}

TOleServer::~TOleServer() {
  if (eventSink_) eventSink_->Clear();
  if (serverData_) --serverData_->InstanceCount;
}

void TOleServer::BeforeDestruction() {
  // The class's own Disconnect still runs here, while the object is whole.
  Disconnect();
  inherited::BeforeDestruction();
}

void TOleServer::Loaded() {
  inherited::Loaded();
  if (autoConnect_ && !ComponentState().Contains(csDesigning)) Connect();
}

void TOleServer::UseServerData(PServerData data) noexcept {
  if (serverData_ == data) return;
  if (serverData_) --serverData_->InstanceCount;
  serverData_ = data;
  if (serverData_) ++serverData_->InstanceCount;
}

qp::com::ComPtr<IUnknown> TOleServer::GetServer() {
  qp::com::ComPtr<IUnknown> server;
  switch (connectKind_) {
    case ckNewInstance:
    case ckRunningOrNew: {
      if (!serverData_) OleServerError(E_UNEXPECTED, "The server has no class data");
      const HRESULT hr =
          CoCreateInstance(serverData_->ClassID, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                           __uuidof(IUnknown), server.put_void());
      if (FAILED(hr)) {
        server.reset();
        OleServerError(hr);
      }
      break;
    }
    case ckRunningInstance:
      OleServerError(kStatusUnavailable, "Operation unavailable");
    case ckRemote:
      OleServerError(E_NOTIMPL, "Remote servers are not supported");
    case ckAttachToInterface:
      break;
  }
  return server;
}

void TOleServer::InvokeEvent(DISPID, TVariantArray) {}

void TOleServer::ConnectEvents(IUnknown* source) {
  if (!source || !serverData_ || IsNullGuid(serverData_->EventIID)) return;
  if (!eventSink_) {
    eventSink_ = qp::com::Make<qp::com::EventSink>(
        serverData_->EventIID,
        [this](DISPID dispid, std::span<const VARIANT> params) { InvokeEvent(dispid, params); });
  }
  // A source without this connection point simply sends no events.
  (void)eventConnection_.Connect(source, serverData_->EventIID, eventSink_->Identity());
}

void TOleServer::DisconnectEvents() noexcept {
  eventConnection_.Disconnect();
  // A source that keeps the sink despite the unadvise reaches nobody; the next ConnectEvents makes a new one.
  if (eventSink_) {
    eventSink_->Clear();
    eventSink_.reset();
  }
}

void TOleServer::DescribeClass(TClassBuilder<TOleServer>& c) {
  c.Property("ConnectKind", &TOleServer::ConnectKind, &TOleServer::SetConnectKind).Default(ckRunningOrNew);
  c.Property("AutoConnect", &TOleServer::AutoConnect, &TOleServer::SetAutoConnect).Default(false);
  c.Property("RemoteMachineName", &TOleServer::RemoteMachineName, &TOleServer::SetRemoteMachineName);
}

}  // namespace vcl
