// Unit zebOEIntf: one component per OEAPI object the framework creates or adopts, turning the object's
// events into component events and offering its operations as methods.
//
// Usage: construct without owner, SetConnectKind, Connect (or ConnectTo for TOEMenuItem / TOEButton), assign
// handlers (TOEAPIInit: before connecting), call forwarding methods; at the end clear the handlers and free
// the wrapper (destruction disconnects). A forwarding method empties its out arguments, fetches the default
// interface (connecting first if needed; EAssertionFailed when there is still none), calls it and returns the
// host's status, which nobody reads.
#pragma once

#include <oeapi/Contract.h>

#include <string>

#include "qp/com/com_ptr.h"
#include "vcl/Events.h"
#include "vcl/OleServer.h"

namespace oeapi {

// An enumeration value passed as an integer (OnDatabaseChange's dt, a TOEDatabaseTransaction).
using TOleEnum = int;

// The text of the assertion raised when a forwarding method finds no interface.
inline constexpr char kNotConnectedMessage[] =
    "DefaultInterface is NULL. Component is not connected to Server. You must call 'Connect' or 'ConnectTo' "
    "before this operation";

// ---- Handler types
// ------------------------------------------------------------------------------------------

using TOEMenuItemOnMsgWndClick = vcl::TMethodPtr<void(vcl::TObject* Sender, int msgWndId)>;
using TOEButtonOnMsgWndClick = vcl::TMethodPtr<void(vcl::TObject* Sender, int msgWndId)>;

using TOEAPIObjOnToolbarButtonClicked =
    vcl::TMethodPtr<void(vcl::TObject* Sender, int toolbarId, int buttonId)>;
using TOEAPIObjOnMenuItemClicked = vcl::TMethodPtr<void(vcl::TObject* Sender, int menuIndex, int menuItemId)>;
using TOEAPIObjOnFolderSelectionChanged = vcl::TMethodPtr<void(vcl::TObject* Sender, int folderId)>;
using TOEAPIObjOnCurrentMessageChanged = vcl::TMethodPtr<void(vcl::TObject* Sender, int msgId)>;
using TOEAPIObjOnNewMessageInOutbox = vcl::TMethodPtr<void(vcl::TObject* Sender, int msgId)>;
using TOEAPIObjOnToolbarButtonMsgWndClicked =
    vcl::TMethodPtr<void(vcl::TObject* Sender, int toolbarId, int buttonId, int msgWndId)>;
using TOEAPIObjOnSendButtonMsgWndClicked = vcl::TMethodPtr<void(vcl::TObject* Sender, int msgWndId)>;
using TOEAPIObjOnNewMsgWnd = vcl::TMethodPtr<void(vcl::TObject* Sender, int msgWndId)>;
using TOEAPIObjOnMsgWndClosed = vcl::TMethodPtr<void(vcl::TObject* Sender, int msgWndId, int isMainWindow)>;
using TOEAPIObjOnDatabaseChange =
    vcl::TMethodPtr<void(vcl::TObject* Sender, TOleEnum dt, int folderId, int objId, int newParentId)>;
using TOEAPIObjOnMsgWndMenuItemClicked =
    vcl::TMethodPtr<void(vcl::TObject* Sender, int menuIndex, int menuItemId, int msgWndId)>;

using TOEFolderManagerOnFolderCreated = vcl::TMethodPtr<void(vcl::TObject* Sender, int folderId)>;
using TOEFolderManagerOnFolderDeleted = vcl::TMethodPtr<void(vcl::TObject* Sender, int folderId)>;
using TOEFolderManagerOnFolderRenamed = vcl::TMethodPtr<void(vcl::TObject* Sender, int folderId)>;
using TOEFolderManagerOnFolderMoved = vcl::TMethodPtr<void(vcl::TObject* Sender, int folderId)>;
using TOEFolderManagerOnFolderUnreadChanged = vcl::TMethodPtr<void(vcl::TObject* Sender, int folderId)>;
using TOEFolderManagerOnNewMessage = vcl::TMethodPtr<void(vcl::TObject* Sender, int folderId, int newMsgId)>;

// Declares a published event: the field, its reader On<Name>() and its writer SetOn<Name>(v).
#define ZEB_OE_EVENT(Type, Name)               \
 public:                                       \
  const Type& Name() const noexcept {          \
    return Name##_;                            \
  }                                            \
  void Set##Name(const Type& value) noexcept { \
    Name##_ = value;                           \
  }                                            \
                                               \
 private:                                      \
  Type Name##_;

// ---- The shared base
// ---------------------------------------------------------------------------------------------

// The event interface id of a class without events.
inline constexpr GUID kNoEventsIid = {};

// What every wrapper shares: its class's server data record, the default interface I (one reference, nil
// until connected) and connecting. A class whose default connect kind is ckAttachToInterface wraps objects
// the host hands out: it has no server to create, so it is connected only by ConnectTo, and a forwarding
// call before that raises the "not connected" assertion.
template <class I, const GUID& ClassId, const GUID& IntfId, const GUID& EventId,
          vcl::TConnectKind DefaultKind = vcl::ckRunningOrNew>
class TOEServerBase : public vcl::TOleServer {
 public:
  using Interface = I;
  static constexpr bool kAdopted = DefaultKind == vcl::ckAttachToInterface;

  // Nothing happens when connected. Otherwise GetServer, the events advised on the server (so that none is
  // missed), then the query for the interface; a server without it raises and leaves nothing advised.
  void Connect() override;
  // Unadvises the events and releases the interface.
  void Disconnect() override;
  // Disconnects, adopts intf as the default interface (no query) and advises the events on it.
  void ConnectTo(I* intf) requires(DefaultKind == vcl::ckAttachToInterface);
  // The default interface, connecting first when needed; EAssertionFailed when there is none. The wrapper
  // keeps the reference: a call through it adds none, and a caller that may outlive the connection (a call
  // during which the host may call back and a handler may disconnect) copies it.
  const qp::com::ComPtr<I>& DefaultInterface() {
    if (!intf_) ConnectForCall();
    return intf_;
  }
  bool IsConnected() const noexcept { return static_cast<bool>(intf_); }

  static vcl::TServerData& ClassServerData() noexcept { return serverData_; }

 protected:
  explicit TOEServerBase(vcl::TComponent* owner);
  ~TOEServerBase() override;
  void SetServerData() override;

 private:
  // Connect, then the "not connected" assertion when there is still no interface.
  void ConnectForCall();

  static vcl::TServerData serverData_;
  qp::com::ComPtr<I> intf_;
};

using TOEIdentityBase = TOEServerBase<IOEIdentity, CLSID_OEIdentity, IID_IOEIdentity, kNoEventsIid>;
using TOEAPIInitBase = TOEServerBase<IOEAPIInit, CLSID_OEAPIInit, IID_IOEAPIInit, DIID_IOEAPIInitEvents>;
using TOEAPIObjBase = TOEServerBase<IOEAPIObj, CLSID_OEAPIObj, IID_IOEAPIObj, DIID_IOEAPIObjEvents>;
using TOEFolderManagerBase =
    TOEServerBase<IOEFolderManager, CLSID_OEFolderManager, IID_IOEFolderManager, DIID_IOEFolderManagerEvents>;

// Defined for these six in zebOEIntf.cpp.
extern template class TOEServerBase<IOEIdentity, CLSID_OEIdentity, IID_IOEIdentity, kNoEventsIid>;
extern template class TOEServerBase<IOEAPIInit, CLSID_OEAPIInit, IID_IOEAPIInit, DIID_IOEAPIInitEvents>;
extern template class TOEServerBase<IOEMenuItem, CLSID_OEMenuItem, IID_IOEMenuItem, DIID_IOEMenuItemEvents,
                                    vcl::ckAttachToInterface>;
extern template class TOEServerBase<IOEButton, CLSID_OEButton, IID_IOEButton, DIID_IOEButtonEvents,
                                    vcl::ckAttachToInterface>;
extern template class TOEServerBase<IOEAPIObj, CLSID_OEAPIObj, IID_IOEAPIObj, DIID_IOEAPIObjEvents>;
extern template class TOEServerBase<IOEFolderManager, CLSID_OEFolderManager, IID_IOEFolderManager,
                                    DIID_IOEFolderManagerEvents>;

// ---- The adopting base
// -------------------------------------------------------------------------------------------

// What the menu item and button wrappers share: they adopt an object the host handed out (ConnectTo), hear
// the same two clicks and forward the same item operations.
template <class I, const GUID& ClassId, const GUID& IntfId, const GUID& EventId, class MsgWndClickEvent>
class TOEControlBase : public TOEServerBase<I, ClassId, IntfId, EventId, vcl::ckAttachToInterface> {
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnClick)
  ZEB_OE_EVENT(MsgWndClickEvent, OnMsgWndClick)
 public:
  HRESULT GetID(LONG& id);
  HRESULT Destroy();
  HRESULT SetEnabled(LONG enabled);
  HRESULT SetCheckable(LONG checkable);
  HRESULT SetChecked(LONG checked);
  HRESULT GetChecked(LONG& checked);
  HRESULT SetVisible(LONG visible);
  HRESULT SetCaption(const std::u16string& caption);

 protected:
  using TOEServerBase<I, ClassId, IntfId, EventId, vcl::ckAttachToInterface>::TOEServerBase;
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;
  // Publishes the two events of class C.
  template <class C>
  static void DescribeEvents(vcl::TClassBuilder<C>& c) {
    c.Property("OnClick", &C::OnClick, &C::SetOnClick);
    c.Property("OnMsgWndClick", &C::OnMsgWndClick, &C::SetOnMsgWndClick);
  }
};

using TOEMenuItemControl = TOEControlBase<IOEMenuItem, CLSID_OEMenuItem, IID_IOEMenuItem,
                                          DIID_IOEMenuItemEvents, TOEMenuItemOnMsgWndClick>;
using TOEButtonControl =
    TOEControlBase<IOEButton, CLSID_OEButton, IID_IOEButton, DIID_IOEButtonEvents, TOEButtonOnMsgWndClick>;
extern template class TOEControlBase<IOEMenuItem, CLSID_OEMenuItem, IID_IOEMenuItem, DIID_IOEMenuItemEvents,
                                     TOEMenuItemOnMsgWndClick>;
extern template class TOEControlBase<IOEButton, CLSID_OEButton, IID_IOEButton, DIID_IOEButtonEvents,
                                     TOEButtonOnMsgWndClick>;

// ---- TOEIdentity
// ----------------------------------------------------------------------------------------------

// The current user identity (no events).
class TOEIdentity : public TOEIdentityBase {
  VCL_CLASS(TOEIdentity, TOEIdentityBase)
 public:
  explicit TOEIdentity(vcl::TComponent* owner) : inherited(owner) {}

  HRESULT GetCurrentIdentityID(std::u16string& identityId);

  static void DescribeClass(vcl::TClassBuilder<TOEIdentity>& c);
};

// ---- TOEAPIInit
// -----------------------------------------------------------------------------------------------

// The init object: reports OEAPI's start and shutdown. No operations.
class TOEAPIInit : public TOEAPIInitBase {
  VCL_CLASS(TOEAPIInit, TOEAPIInitBase)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnInitOEAPI)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnShutdownOEAPI)
 public:
  explicit TOEAPIInit(vcl::TComponent* owner) : inherited(owner) {}

  static void DescribeClass(vcl::TClassBuilder<TOEAPIInit>& c);

 protected:
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;
};

// ---- TOEMenuItem
// ----------------------------------------------------------------------------------------------

// A menu item the host handed out; adopted with ConnectTo.
class TOEMenuItem : public TOEMenuItemControl {
  VCL_CLASS(TOEMenuItem, TOEMenuItemControl)
 public:
  explicit TOEMenuItem(vcl::TComponent* owner) : inherited(owner) {}
  static void DescribeClass(vcl::TClassBuilder<TOEMenuItem>& c) { DescribeEvents(c); }
};

// ---- TOEButton
// ------------------------------------------------------------------------------------------------

// A toolbar button the host handed out; adopted with ConnectTo.
class TOEButton : public TOEButtonControl {
  VCL_CLASS(TOEButton, TOEButtonControl)
 public:
  explicit TOEButton(vcl::TComponent* owner) : inherited(owner) {}

  HRESULT SetPopup(LONG popup);
  HRESULT SetTooltip(const std::u16string& tooltip);
  // picture: an IPictureDisp, or nullptr for none.
  HRESULT SetPicture(IDispatch* picture);
  HRESULT SetPicture2(IDispatch* picture);

  static void DescribeClass(vcl::TClassBuilder<TOEButton>& c) { DescribeEvents(c); }
};

// ---- TOEAPIObj
// ------------------------------------------------------------------------------------------------

// The plug-in's main OEAPI object: menus, toolbars, message windows, selection, and most events.
class TOEAPIObj : public TOEAPIObjBase {
  VCL_CLASS(TOEAPIObj, TOEAPIObjBase)
  ZEB_OE_EVENT(TOEAPIObjOnToolbarButtonClicked, OnToolbarButtonClicked)
  ZEB_OE_EVENT(TOEAPIObjOnMenuItemClicked, OnMenuItemClicked)
  ZEB_OE_EVENT(TOEAPIObjOnFolderSelectionChanged, OnFolderSelectionChanged)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnMessageSelectionChanged)
  ZEB_OE_EVENT(TOEAPIObjOnCurrentMessageChanged, OnCurrentMessageChanged)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnMessageDownloadStarted)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnMessageDownloadFinished)
  ZEB_OE_EVENT(TOEAPIObjOnNewMessageInOutbox, OnNewMessageInOutbox)
  ZEB_OE_EVENT(TOEAPIObjOnToolbarButtonMsgWndClicked, OnToolbarButtonMsgWndClicked)
  ZEB_OE_EVENT(TOEAPIObjOnSendButtonMsgWndClicked, OnSendButtonMsgWndClicked)
  ZEB_OE_EVENT(TOEAPIObjOnNewMsgWnd, OnNewMsgWnd)
  ZEB_OE_EVENT(TOEAPIObjOnMsgWndClosed, OnMsgWndClosed)
  ZEB_OE_EVENT(TOEAPIObjOnDatabaseChange, OnDatabaseChange)
  ZEB_OE_EVENT(TOEAPIObjOnMsgWndMenuItemClicked, OnMsgWndMenuItemClicked)
 public:
  explicit TOEAPIObj(vcl::TComponent* owner) : inherited(owner) {}

  // Clears every event handler.
  void ClearEventHandlers() noexcept;

  HRESULT GetObjectID(LONG& objectId);
  HRESULT GetMenu(LONG menuIndex, qp::com::ComPtr<HostMenu>& menu);
  HRESULT GetMsgWnd(LONG msgWndId, qp::com::ComPtr<IOEMsgWnd>& msgWnd);
  HRESULT CreateMsgWndToolbar(LONG wndTypes, qp::com::ComPtr<IOEToolbar>& toolbar);
  HRESULT GetMsgWndStandardToolbar(LONG wndTypes, qp::com::ComPtr<IOEToolbar>& toolbar);
  HRESULT GetStandardToolbar(qp::com::ComPtr<IOEToolbar>& toolbar);
  HRESULT ReleaseToolbars();
  HRESULT ReleaseMenus();
  HRESULT SendStoredMessage(LONG folderId, LONG msgId);
  HRESULT GetMainWindowHandle(LONG& hwnd);
  // Inline: the selection's refill makes these calls for every selected message.
  HRESULT GetCurrentFolderID(LONG& folderId) {
    folderId = 0;
    return DefaultInterface()->GetCurrentFolderID(&folderId);
  }
  HRESULT GetFirstSelectedMessageID(LONG& msgId) {
    msgId = 0;
    return DefaultInterface()->GetFirstSelectedMessageID(&msgId);
  }
  HRESULT GetNextSelectedMessageID(LONG& msgId) {
    msgId = 0;
    return DefaultInterface()->GetNextSelectedMessageID(&msgId);
  }
  HRESULT SetSelectedMessage(LONG msgId);
  HRESULT OpenSelectedMessage();
  HRESULT GetMsgWndMenu(LONG wndType, LONG menuIndex, qp::com::ComPtr<HostMenu>& menu);

  static void DescribeClass(vcl::TClassBuilder<TOEAPIObj>& c);

 protected:
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;
};

// ---- TOEFolderManager
// -----------------------------------------------------------------------------------------

// The folder tree of the store.
class TOEFolderManager : public TOEFolderManagerBase {
  VCL_CLASS(TOEFolderManager, TOEFolderManagerBase)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderCreated, OnFolderCreated)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderDeleted, OnFolderDeleted)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderRenamed, OnFolderRenamed)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderMoved, OnFolderMoved)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderUnreadChanged, OnFolderUnreadChanged)
  ZEB_OE_EVENT(TOEFolderManagerOnNewMessage, OnNewMessage)
 public:
  explicit TOEFolderManager(vcl::TComponent* owner) : inherited(owner) {}

  HRESULT GetFolder(LONG folderId, qp::com::ComPtr<IOEFolder>& folder);
  HRESULT GetRootFolder(qp::com::ComPtr<IOEFolder>& folder);

  static void DescribeClass(vcl::TClassBuilder<TOEFolderManager>& c);

 protected:
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;
};

#undef ZEB_OE_EVENT

// Registers the six wrapper classes (with their published properties and events) in the class registry.
void RegisterOEIntfClasses();

}  // namespace oeapi
