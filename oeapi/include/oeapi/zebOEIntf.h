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

// ---- TOEIdentity
// ----------------------------------------------------------------------------------------------

// The current user identity (no events).
class TOEIdentity : public vcl::TOleServer {
  VCL_CLASS(TOEIdentity, vcl::TOleServer)
 public:
  explicit TOEIdentity(vcl::TComponent* owner);
  ~TOEIdentity() override;

  void Connect() override;
  void Disconnect() override;
  // The default interface, connecting first when needed; EAssertionFailed when there is none.
  qp::com::ComPtr<IOEIdentity> DefaultInterface();
  bool IsConnected() const noexcept { return static_cast<bool>(intf_); }

  HRESULT GetCurrentIdentityID(std::u16string& identityId);

  static vcl::TServerData& ClassServerData() noexcept;
  static void DescribeClass(vcl::TClassBuilder<TOEIdentity>& c);

 protected:
  void SetServerData() override;

 private:
  qp::com::ComPtr<IOEIdentity> intf_;
};

// ---- TOEAPIInit
// -----------------------------------------------------------------------------------------------

// The init object: reports OEAPI's start and shutdown. No operations.
class TOEAPIInit : public vcl::TOleServer {
  VCL_CLASS(TOEAPIInit, vcl::TOleServer)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnInitOEAPI)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnShutdownOEAPI)
 public:
  explicit TOEAPIInit(vcl::TComponent* owner);
  ~TOEAPIInit() override;

  void Connect() override;
  void Disconnect() override;
  qp::com::ComPtr<IOEAPIInit> DefaultInterface();
  bool IsConnected() const noexcept { return static_cast<bool>(intf_); }

  static vcl::TServerData& ClassServerData() noexcept;
  static void DescribeClass(vcl::TClassBuilder<TOEAPIInit>& c);

 protected:
  void SetServerData() override;
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;

 private:
  qp::com::ComPtr<IOEAPIInit> intf_;
};

// ---- TOEMenuItem
// ----------------------------------------------------------------------------------------------

// A menu item the host handed out; adopted with ConnectTo.
class TOEMenuItem : public vcl::TOleServer {
  VCL_CLASS(TOEMenuItem, vcl::TOleServer)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnClick)
  ZEB_OE_EVENT(TOEMenuItemOnMsgWndClick, OnMsgWndClick)
 public:
  explicit TOEMenuItem(vcl::TComponent* owner);
  ~TOEMenuItem() override;

  void Connect() override;
  void Disconnect() override;
  // Disconnects, adopts intf as the default interface (no query) and advises the events on it.
  void ConnectTo(IOEMenuItem* intf);
  qp::com::ComPtr<IOEMenuItem> DefaultInterface();
  bool IsConnected() const noexcept { return static_cast<bool>(intf_); }

  HRESULT GetID(LONG& menuItemId);
  HRESULT Destroy();
  HRESULT SetEnabled(LONG enabled);
  HRESULT SetCheckable(LONG checkable);
  HRESULT SetChecked(LONG checked);
  HRESULT GetChecked(LONG& checked);
  HRESULT SetVisible(LONG visible);
  HRESULT SetCaption(const std::u16string& caption);

  static vcl::TServerData& ClassServerData() noexcept;
  static void DescribeClass(vcl::TClassBuilder<TOEMenuItem>& c);

 protected:
  void SetServerData() override;
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;

 private:
  qp::com::ComPtr<IOEMenuItem> intf_;
};

// ---- TOEButton
// ------------------------------------------------------------------------------------------------

// A toolbar button the host handed out; adopted with ConnectTo.
class TOEButton : public vcl::TOleServer {
  VCL_CLASS(TOEButton, vcl::TOleServer)
  ZEB_OE_EVENT(vcl::TNotifyEvent, OnClick)
  ZEB_OE_EVENT(TOEButtonOnMsgWndClick, OnMsgWndClick)
 public:
  explicit TOEButton(vcl::TComponent* owner);
  ~TOEButton() override;

  void Connect() override;
  void Disconnect() override;
  // Disconnects, adopts intf as the default interface (no query) and advises the events on it.
  void ConnectTo(IOEButton* intf);
  qp::com::ComPtr<IOEButton> DefaultInterface();
  bool IsConnected() const noexcept { return static_cast<bool>(intf_); }

  HRESULT Destroy();
  HRESULT GetID(LONG& buttonId);
  HRESULT SetEnabled(LONG enabled);
  HRESULT SetVisible(LONG visible);
  HRESULT SetCaption(const std::u16string& caption);
  HRESULT SetPopup(LONG popup);
  HRESULT SetCheckable(LONG checkable);
  HRESULT SetChecked(LONG checked);
  HRESULT GetChecked(LONG& checked);
  HRESULT SetTooltip(const std::u16string& tooltip);
  // picture: an IPictureDisp, or nullptr for none.
  HRESULT SetPicture(IDispatch* picture);
  HRESULT SetPicture2(IDispatch* picture);

  static vcl::TServerData& ClassServerData() noexcept;
  static void DescribeClass(vcl::TClassBuilder<TOEButton>& c);

 protected:
  void SetServerData() override;
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;

 private:
  qp::com::ComPtr<IOEButton> intf_;
};

// ---- TOEAPIObj
// ------------------------------------------------------------------------------------------------

// The plug-in's main OEAPI object: menus, toolbars, message windows, selection, and most events.
class TOEAPIObj : public vcl::TOleServer {
  VCL_CLASS(TOEAPIObj, vcl::TOleServer)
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
  explicit TOEAPIObj(vcl::TComponent* owner);
  ~TOEAPIObj() override;

  void Connect() override;
  void Disconnect() override;
  qp::com::ComPtr<IOEAPIObj> DefaultInterface();
  bool IsConnected() const noexcept { return static_cast<bool>(intf_); }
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
  HRESULT GetCurrentFolderID(LONG& folderId);
  HRESULT GetFirstSelectedMessageID(LONG& msgId);
  HRESULT GetNextSelectedMessageID(LONG& msgId);
  HRESULT SetSelectedMessage(LONG msgId);
  HRESULT OpenSelectedMessage();
  HRESULT GetMsgWndMenu(LONG wndType, LONG menuIndex, qp::com::ComPtr<HostMenu>& menu);

  static vcl::TServerData& ClassServerData() noexcept;
  static void DescribeClass(vcl::TClassBuilder<TOEAPIObj>& c);

 protected:
  void SetServerData() override;
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;

 private:
  qp::com::ComPtr<IOEAPIObj> intf_;
};

// ---- TOEFolderManager
// -----------------------------------------------------------------------------------------

// The folder tree of the store.
class TOEFolderManager : public vcl::TOleServer {
  VCL_CLASS(TOEFolderManager, vcl::TOleServer)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderCreated, OnFolderCreated)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderDeleted, OnFolderDeleted)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderRenamed, OnFolderRenamed)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderMoved, OnFolderMoved)
  ZEB_OE_EVENT(TOEFolderManagerOnFolderUnreadChanged, OnFolderUnreadChanged)
  ZEB_OE_EVENT(TOEFolderManagerOnNewMessage, OnNewMessage)
 public:
  explicit TOEFolderManager(vcl::TComponent* owner);
  ~TOEFolderManager() override;

  void Connect() override;
  void Disconnect() override;
  qp::com::ComPtr<IOEFolderManager> DefaultInterface();
  bool IsConnected() const noexcept { return static_cast<bool>(intf_); }

  HRESULT GetFolder(LONG folderId, qp::com::ComPtr<IOEFolder>& folder);
  HRESULT GetRootFolder(qp::com::ComPtr<IOEFolder>& folder);

  static vcl::TServerData& ClassServerData() noexcept;
  static void DescribeClass(vcl::TClassBuilder<TOEFolderManager>& c);

 protected:
  void SetServerData() override;
  void InvokeEvent(DISPID dispid, vcl::TVariantArray params) override;

 private:
  qp::com::ComPtr<IOEFolderManager> intf_;
};

#undef ZEB_OE_EVENT

// Registers the six wrapper classes (with their published properties and events) in the class registry.
void RegisterOEIntfClasses();

}  // namespace oeapi
