// TOleServer: the component base of wrappers around a COM server object (creation, events, connection).
#pragma once

#include <winapi.h>

#include <span>
#include <string>

#include "qp/com/com_ptr.h"
#include "qp/com/event_sink.h"
#include "vcl/Classes.h"

namespace vcl {

// How Connect obtains the server object.
VCL_ENUM(TConnectKind, ckRunningOrNew, ckNewInstance, ckRunningInstance, ckRemote, ckAttachToInterface);

// One static record per wrapper class.
struct TServerData {
  GUID ClassID;                          // the COM class GetServer creates
  GUID IntfIID;                          // the default interface
  GUID EventIID;                         // the event interface; all zero when the server has no events
  const char16_t* LicenseKey = nullptr;  // not used: always nullptr
  int Version = 500;
  int InstanceCount = 0;  // wrappers of the class alive now
};
using PServerData = TServerData*;

// An event's arguments as the server sent them, first argument first.
using TVariantArray = std::span<const VARIANT>;

// A component that wraps one COM server object. A class of its own:
// - calls its SetServerData from its constructor (which counts the instance in the record);
// - implements Connect (GetServer, ConnectEvents, query for the interface) and Disconnect;
// - overrides InvokeEvent to turn events into its published method pointers.
// Destruction disconnects (BeforeDestruction, and each class's destructor).
class TOleServer : public TComponent {
  VCL_CLASS(TOleServer, TComponent)
 public:
  explicit TOleServer(TComponent* owner);
  ~TOleServer() override;

  TConnectKind ConnectKind() const noexcept { return connectKind_; }
  void SetConnectKind(TConnectKind value) noexcept { connectKind_ = value; }
  // Connect once the stored form is read (not while designing).
  bool AutoConnect() const noexcept { return autoConnect_; }
  void SetAutoConnect(bool value) noexcept { autoConnect_ = value; }
  const std::string& RemoteMachineName() const noexcept { return remoteMachineName_; }
  void SetRemoteMachineName(const std::string& value) { remoteMachineName_ = value; }

  PServerData ServerData() const noexcept { return serverData_; }
  // The event sink (an IDispatch answering the event interface id); nullptr until events were connected.
  IDispatch* EventDispatch() const noexcept { return eventSink_.get(); }
  bool EventsConnected() const noexcept { return eventConnection_.Connected(); }

  void BeforeDestruction() override;
  static void DescribeClass(TClassBuilder<TOleServer>& c);

  // The new virtual operations, in slot order: SetServerData, GetServer, InvokeEvent, Connect, Disconnect.
 protected:
  // Points the wrapper at its class's record (UseServerData).
  virtual void SetServerData() = 0;
  // The server object for ConnectKind:
  //   ckNewInstance, ckRunningOrNew: a new object of ClassID (CoCreateInstance, in-process or local server);
  //     this platform keeps no table of running objects, so "running or new" always creates;
  //   ckRunningInstance: EOleSysError (MK_E_UNAVAILABLE), no running object can be found;
  //   ckRemote: EOleSysError (E_NOTIMPL), remote servers are not supported;
  //   ckAttachToInterface: nullptr (the interface comes from ConnectTo).
  // A failed creation raises EOleSysError with the status.
  virtual qp::com::ComPtr<IUnknown> GetServer();
  // One event of the server, by DISPID; the base does nothing.
  virtual void InvokeEvent(DISPID dispid, TVariantArray params);

 public:
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;

 protected:
  // Sets the record and counts this instance in it (a previous record is uncounted).
  void UseServerData(PServerData data) noexcept;
  // Advises the event sink on source's connection point for the record's event interface. Nothing happens
  // for a null source, a record without event interface, or a source without that connection point.
  void ConnectEvents(IUnknown* source);
  // Unadvises the sink and lets it go: a source that still calls it reaches nothing.
  void DisconnectEvents() noexcept;

  void Loaded() override;

 private:
  TConnectKind connectKind_ = ckRunningOrNew;
  bool autoConnect_ = false;
  std::string remoteMachineName_;
  PServerData serverData_ = nullptr;
  qp::com::ComPtr<qp::com::EventSink> eventSink_;
  qp::com::EventConnection eventConnection_;
};

// An EOleSysError for a failed status: "OLE error XXXXXXXX" unless a message is given.
[[noreturn]] void OleServerError(HRESULT status, std::string message = {});

}  // namespace vcl
