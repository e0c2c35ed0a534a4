// Unit zebOEIntf: the OEAPI wrapper components (server data, connecting, forwarding, event dispatch).
#include "oeapi/zebOEIntf.h"

#include <cstddef>
#include <string>
#include <utility>

#include "qp/com/strings.h"
#include "qp/com/unique.h"
#include "qp/com/variant.h"
#include "vcl/TypInfo.h"

namespace oeapi {

namespace {

using qp::com::ComPtr;

// Returns a pointer into path itself, just past the last separator, so nothing is allocated and
// the result lives as long as path. Both separators count, because the spelling of __FILE__
// depends on how the compiler was called: "oeapi/src/zebOEIntf.cpp" gives "zebOEIntf.cpp". A path
// without separators comes back whole, and one that ends in a separator gives an empty string.
constexpr const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

// The assertion failure of a forwarding call without interface, placed like an assertion of this unit:
// "<message> (zebOEIntf.cpp, line N)".
[[noreturn]] void RaiseNotConnected(int line) {
  // The line number comes from the caller, since __LINE__ written here would name this function
  // instead of the check that failed.
  throw vcl::EAssertionFailed(std::string(kNotConnectedMessage) + " (" + BaseName(__FILE__) + ", line " +
                              std::to_string(line) + ")");
}

// Reads one event argument by its position in the handler's parameter list: params[0] is the first
// parameter after Sender. The array must therefore arrive in declaration order, not in the
// reversed order of DISPPARAMS. The range check has to come first and relies on OleServerError not
// returning, because the next line indexes without checking.
int IntArg(vcl::TVariantArray params, std::size_t index) {
  if (index >= params.size()) vcl::OleServerError(DISP_E_BADPARAMCOUNT, "Missing event argument");
  return qp::com::VariantToInt32(params[index]);
}

// Calls an assigned handler with the sender and the first N arguments as integers, converted in order.
template <std::size_t N, class Event>
void Raise(const Event& event, vcl::TObject* sender, vcl::TVariantArray params) {
  // An event nobody listens to ends here, before its arguments are looked at, so a missing or
  // unconvertible argument raises only when a handler is assigned.
  if (!event.Assigned()) return;
  // N == 0 needs its own branch because an array of length zero is not allowed in C++.
  if constexpr (N == 0) {
    event(sender);
  } else {
    // The index sequence unpacks params into N separate integers: Raise<2> with arguments 5 and 7
    // fills args with {5, 7} and calls event(sender, 5, 7). The braced initializer fixes the
    // conversion order from left to right, which a plain argument list would not, and all
    // conversions are done before the handler starts. Arguments beyond the first N are ignored.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      const int args[N] = {IntArg(params, I)...};
      event(sender, args[I]...);
    }
    (std::make_index_sequence<N>{});
  }
}

// Out arguments are emptied before the call; the host leaves them so when it has nothing.
template <class I>
I** Emptied(ComPtr<I>& out) {
  // The emptying rests on put(), which also yields the address the host writes the new reference
  // to.
  return out.put();
}
// The forwarding methods call this in a statement of its own, ahead of DefaultInterface(). Written
// as an argument of the host call it would run after DefaultInterface(), and when that raises, the
// caller would keep its old value.
LONG* Emptied(LONG& out) {
  out = 0;
  return &out;
}

// The result owns the string. As a temporary it lives until the end of the full expression, so
// Bstr(text).get() stays valid for the host call it is passed to, but must not be stored in a
// variable.
qp::com::UniqueBstr Bstr(const std::u16string& text) {
  return qp::com::ToBstr(text);
}

// A reference of the call's own, for operations during which the host may call back (selection, windows,
// sending, destroying): a handler that disconnects the wrapper then cannot free the object under the call.
template <class I>
ComPtr<I> HeldForCall(const ComPtr<I>& intf) {
  // Returning by value makes the copy that holds the extra reference. The temporary lasts until
  // the end of the calling statement, and so for the whole host call.
  return intf;
}

}  // namespace

// ---- The shared base
// ---------------------------------------------------------------------------------------------

#define ZEB_OE_SERVER_TEMPLATE                                                     \
  template <class I, const GUID& ClassId, const GUID& IntfId, const GUID& EventId, \
            vcl::TConnectKind DefaultKind>
#define ZEB_OE_SERVER TOEServerBase<I, ClassId, IntfId, EventId, DefaultKind>

// One record for each instantiation, shared by all wrappers of that class. ClassServerData() hands
// it out as a mutable reference, so a change made there is not limited to one component.
ZEB_OE_SERVER_TEMPLATE
vcl::TServerData ZEB_OE_SERVER::serverData_ = {ClassId, IntfId, EventId, nullptr, 500, 0};

ZEB_OE_SERVER_TEMPLATE
ZEB_OE_SERVER::TOEServerBase(vcl::TComponent* owner) : TOleServer(owner) {
  // The record is set here because the base constructor cannot reach this override: while it runs,
  // the object is still a plain TOleServer. The qualified name spells out that the call is not
  // dispatched to a derived class.
  TOEServerBase::SetServerData();
  SetConnectKind(DefaultKind);
}

ZEB_OE_SERVER_TEMPLATE
ZEB_OE_SERVER::~TOEServerBase() {
  // Disconnecting has to happen at this level, while intf_ still exists and this class's override
  // can still be reached. After an earlier Disconnect the call does nothing.
  TOEServerBase::Disconnect();
}

ZEB_OE_SERVER_TEMPLATE
void ZEB_OE_SERVER::SetServerData() {
  // The record is static and so outlives the wrappers that are given its address.
  UseServerData(&serverData_);
}

ZEB_OE_SERVER_TEMPLATE
void ZEB_OE_SERVER::Connect() {
  if (intf_) return;
  const ComPtr<IUnknown> server = GetServer();
  // No server is not an error here: the wrapper just stays unconnected, and IsConnected() tells.
  // Only ConnectForCall turns this case into an assertion.
  if (!server) return;
  // From here until intf_ is set at the end, events may already arrive while IsConnected() still
  // answers false.
  ConnectEvents(server.get());
  ComPtr<I> intf;
  const HRESULT hr = server->QueryInterface(IntfId, intf.put_void());
  // The second test covers a server that reports success but hands out no pointer. In that case hr
  // holds a success code, so E_NOINTERFACE is raised in its place.
  if (FAILED(hr) || !intf) {
    // Disconnect() would not help here: it returns at once while intf_ is empty, and the events
    // would stay advised.
    DisconnectEvents();
    vcl::OleServerError(FAILED(hr) ? hr : E_NOINTERFACE, "Interface not supported");
  }
  // The member is set only after everything has succeeded, so a failed Connect leaves the wrapper
  // unconnected and a later call tries again.
  intf_ = std::move(intf);
}

// The constraint names the template parameter, not kAdopted: clang 14 does not look a class member up in
// an out-of-line definition's requires-clause.
ZEB_OE_SERVER_TEMPLATE
void ZEB_OE_SERVER::ConnectTo(I* intf) requires(DefaultKind == vcl::ckAttachToInterface) {
  // The old object's events must be unadvised while intf_ still refers to it. The caller needs a
  // reference of its own to intf: if it is the object already adopted, this line gives up the
  // wrapper's reference before the next one takes a new one.
  Disconnect();
  intf_ = ComPtr<I>::copy_from(intf);
  // Unlike in Connect, the interface is already in place when the events are advised, so a handler
  // that runs right away finds the wrapper connected.
  ConnectEvents(intf_.get());
}

ZEB_OE_SERVER_TEMPLATE
void ZEB_OE_SERVER::Disconnect() {
  // Makes repeated calls harmless, such as an explicit Disconnect followed by the destructor's.
  if (!intf_) return;
  // Events are unadvised first, while the wrapper's reference still keeps the object alive.
  DisconnectEvents();
  intf_.reset();
}

// Two different failures can leave this method: a server that lacks the interface raises an OLE
// error inside Connect, while a missing server, or a wrapper that was never given an object by
// ConnectTo, ends in the assertion.
ZEB_OE_SERVER_TEMPLATE
void ZEB_OE_SERVER::ConnectForCall() {
  Connect();
  // The line reported is this one for each forwarding method, so the message does not tell which
  // operation was called.
  if (!intf_) RaiseNotConnected(__LINE__);
}

// The member definitions are in this file only, so each wrapper base needs an instantiation here
// that matches its extern template declaration in the header; without it, users of the class fail
// to link. ConnectTo is instantiated only for the two ckAttachToInterface classes, because its
// constraint excludes it from the others.
template class TOEServerBase<IOEIdentity, CLSID_OEIdentity, IID_IOEIdentity, kNoEventsIid>;
template class TOEServerBase<IOEAPIInit, CLSID_OEAPIInit, IID_IOEAPIInit, DIID_IOEAPIInitEvents>;
template class TOEServerBase<IOEMenuItem, CLSID_OEMenuItem, IID_IOEMenuItem, DIID_IOEMenuItemEvents,
                             vcl::ckAttachToInterface>;
template class TOEServerBase<IOEButton, CLSID_OEButton, IID_IOEButton, DIID_IOEButtonEvents,
                             vcl::ckAttachToInterface>;
template class TOEServerBase<IOEAPIObj, CLSID_OEAPIObj, IID_IOEAPIObj, DIID_IOEAPIObjEvents>;
template class TOEServerBase<IOEFolderManager, CLSID_OEFolderManager, IID_IOEFolderManager,
                             DIID_IOEFolderManagerEvents>;

#undef ZEB_OE_SERVER
#undef ZEB_OE_SERVER_TEMPLATE

// ---- TOEIdentity
// ----------------------------------------------------------------------------------------------

HRESULT TOEIdentity::GetCurrentIdentityID(std::u16string& identityId) {
  // Cleared before DefaultInterface() can raise, so the caller never keeps an old id.
  identityId.clear();
  qp::com::UniqueBstr value;
  const HRESULT hr = DefaultInterface()->GetCurrentIdentityID(value.put());
  // The text is copied into the caller's string while value still owns the BSTR. The status is
  // returned unexamined.
  identityId = qp::com::BstrToU16(value.get());
  return hr;
}

// Empty because the class has no events to publish.
void TOEIdentity::DescribeClass(vcl::TClassBuilder<TOEIdentity>&) {}

// ---- TOEAPIInit
// -----------------------------------------------------------------------------------------------

void TOEAPIInit::InvokeEvent(DISPID dispid, vcl::TVariantArray params) {
  // The number given to Raise must equal the count of handler parameters after Sender; both events
  // here are plain notifications. An unknown dispid is ignored without an error.
  switch (dispid) {
    case dispids::OEAPIInit::OnInitOEAPI:
      Raise<0>(OnInitOEAPI_, this, params);
      break;
    case dispids::OEAPIInit::OnShutdownOEAPI:
      Raise<0>(OnShutdownOEAPI_, this, params);
      break;
    default:
      break;
  }
}

// Each entry joins a published name to the reader and writer that ZEB_OE_EVENT generates for the
// event.
void TOEAPIInit::DescribeClass(vcl::TClassBuilder<TOEAPIInit>& c) {
  c.Property("OnInitOEAPI", &TOEAPIInit::OnInitOEAPI, &TOEAPIInit::SetOnInitOEAPI);
  c.Property("OnShutdownOEAPI", &TOEAPIInit::OnShutdownOEAPI, &TOEAPIInit::SetOnShutdownOEAPI);
}

// ---- The adopting base
// -------------------------------------------------------------------------------------------

static_assert(dispids::OEMenuItem::OnClick == dispids::OEButton::OnClick &&
              dispids::OEMenuItem::OnMsgWndClick == dispids::OEButton::OnMsgWndClick);

#define ZEB_OE_CONTROL_TEMPLATE \
  template <class I, const GUID& ClassId, const GUID& IntfId, const GUID& EventId, class MsgWndClickEvent>
#define ZEB_OE_CONTROL TOEControlBase<I, ClassId, IntfId, EventId, MsgWndClickEvent>

ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::GetID(LONG& id) {
  LONG* out = Emptied(id);
  // this-> is required in these templates: the base class depends on the template parameters, so
  // the compiler would not find an unqualified DefaultInterface().
  return this->DefaultInterface()->GetID(out);
}
ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::Destroy() {
  // Only the host's object is told to go. The wrapper does not disconnect here, so its owner still
  // has to call Disconnect or free it.
  return HeldForCall(this->DefaultInterface())->Destroy();
}
// The setters pass the LONG on as it is, without a range check or conversion to a boolean.
ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::SetEnabled(LONG enabled) {
  return this->DefaultInterface()->SetEnabled(enabled);
}
ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::SetCheckable(LONG checkable) {
  return this->DefaultInterface()->SetCheckable(checkable);
}
ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::SetChecked(LONG checked) {
  return this->DefaultInterface()->SetChecked(checked);
}
ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::GetChecked(LONG& checked) {
  // After a failed call checked is normally still 0, which looks the same as "not checked"; only
  // the returned status separates the two.
  LONG* out = Emptied(checked);
  return this->DefaultInterface()->GetChecked(out);
}
ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::SetVisible(LONG visible) {
  return this->DefaultInterface()->SetVisible(visible);
}
ZEB_OE_CONTROL_TEMPLATE
HRESULT ZEB_OE_CONTROL::SetCaption(const std::u16string& caption) {
  // The interface is fetched before the caption is converted, so an unconnected wrapper raises
  // without allocating a string.
  const ComPtr<I>& intf = this->DefaultInterface();
  return intf->SetCaption(Bstr(caption).get());
}

ZEB_OE_CONTROL_TEMPLATE
void ZEB_OE_CONTROL::InvokeEvent(DISPID dispid, vcl::TVariantArray params) {
  switch (dispid) {
    // The menu item's ids serve the button class as well; the static_assert above stops the build
    // if the two sets ever differ.
    case dispids::OEMenuItem::OnClick:
      Raise<0>(OnClick_, this, params);
      break;
    case dispids::OEMenuItem::OnMsgWndClick:
      // The single argument, params[0], is the message window's id.
      Raise<1>(OnMsgWndClick_, this, params);
      break;
    default:
      break;
  }
}

template class TOEControlBase<IOEMenuItem, CLSID_OEMenuItem, IID_IOEMenuItem, DIID_IOEMenuItemEvents,
                              TOEMenuItemOnMsgWndClick>;
template class TOEControlBase<IOEButton, CLSID_OEButton, IID_IOEButton, DIID_IOEButtonEvents,
                              TOEButtonOnMsgWndClick>;

#undef ZEB_OE_CONTROL
#undef ZEB_OE_CONTROL_TEMPLATE

// ---- TOEButton
// ------------------------------------------------------------------------------------------------

HRESULT TOEButton::SetPopup(LONG popup) {
  return DefaultInterface()->SetPopup(popup);
}
HRESULT TOEButton::SetTooltip(const std::u16string& tooltip) {
  // Same order as in SetCaption: interface first, then a temporary string that lives just for the
  // call.
  const ComPtr<IOEButton>& intf = DefaultInterface();
  return intf->SetTooltip(Bstr(tooltip).get());
}
// The pointer is forwarded unchanged, nullptr included, and the wrapper keeps no reference to the
// picture.
HRESULT TOEButton::SetPicture(IDispatch* picture) {
  return DefaultInterface()->SetPicture(picture);
}
HRESULT TOEButton::SetPicture2(IDispatch* picture) {
  return DefaultInterface()->SetPicture2(picture);
}

// ---- TOEAPIObj
// ------------------------------------------------------------------------------------------------

void TOEAPIObj::ClearEventHandlers() noexcept {
  // The list has to be kept in step with the ZEB_OE_EVENT lines of the class by hand: a new event
  // needs a line here, a case in InvokeEvent and an entry in DescribeClass. The connection is not
  // touched, so events still arrive afterwards, but Raise returns at once for them.
  OnToolbarButtonClicked_.Clear();
  OnMenuItemClicked_.Clear();
  OnFolderSelectionChanged_.Clear();
  OnMessageSelectionChanged_.Clear();
  OnCurrentMessageChanged_.Clear();
  OnMessageDownloadStarted_.Clear();
  OnMessageDownloadFinished_.Clear();
  OnNewMessageInOutbox_.Clear();
  OnToolbarButtonMsgWndClicked_.Clear();
  OnSendButtonMsgWndClicked_.Clear();
  OnNewMsgWnd_.Clear();
  OnMsgWndClosed_.Clear();
  OnDatabaseChange_.Clear();
  OnMsgWndMenuItemClicked_.Clear();
}

HRESULT TOEAPIObj::GetObjectID(LONG& objectId) {
  LONG* out = Emptied(objectId);
  return DefaultInterface()->GetObjectID(out);
}
HRESULT TOEAPIObj::GetMenu(LONG menuIndex, ComPtr<HostMenu>& menu) {
  // Any menu the caller's pointer held is given up before the call, even if the wrapper then turns
  // out to be unconnected.
  HostMenu** out = Emptied(menu);
  return DefaultInterface()->GetMenu(menuIndex, out);
}
HRESULT TOEAPIObj::GetMsgWnd(LONG msgWndId, ComPtr<IOEMsgWnd>& msgWnd) {
  IOEMsgWnd** out = Emptied(msgWnd);
  return DefaultInterface()->GetMsgWnd(msgWndId, out);
}
HRESULT TOEAPIObj::CreateMsgWndToolbar(LONG wndTypes, ComPtr<IOEToolbar>& toolbar) {
  IOEToolbar** out = Emptied(toolbar);
  return DefaultInterface()->CreateMsgWndToolbar(wndTypes, out);
}
HRESULT TOEAPIObj::GetMsgWndStandardToolbar(LONG wndTypes, ComPtr<IOEToolbar>& toolbar) {
  IOEToolbar** out = Emptied(toolbar);
  return DefaultInterface()->GetMsgWndStandardToolbar(wndTypes, out);
}
HRESULT TOEAPIObj::GetStandardToolbar(ComPtr<IOEToolbar>& toolbar) {
  IOEToolbar** out = Emptied(toolbar);
  return DefaultInterface()->GetStandardToolbar(out);
}
HRESULT TOEAPIObj::ReleaseToolbars() {
  // The extra reference covers handlers that run before the host returns; the wrapper itself stays
  // connected unless one of them disconnects it.
  return HeldForCall(DefaultInterface())->ReleaseToolbars();
}
HRESULT TOEAPIObj::ReleaseMenus() {
  return HeldForCall(DefaultInterface())->ReleaseMenus();
}
HRESULT TOEAPIObj::SendStoredMessage(LONG folderId, LONG msgId) {
  return HeldForCall(DefaultInterface())->SendStoredMessage(folderId, msgId);
}
HRESULT TOEAPIObj::GetMainWindowHandle(LONG& hwnd) {
  // The window handle travels as a LONG; 0 means that the host supplied none.
  LONG* out = Emptied(hwnd);
  return DefaultInterface()->GetMainWindowHandle(out);
}
HRESULT TOEAPIObj::SetSelectedMessage(LONG msgId) {
  // Handlers may run inside this call, so a caller must not assume that its own state is unchanged
  // when it returns.
  return HeldForCall(DefaultInterface())->SetSelectedMessage(msgId);
}
HRESULT TOEAPIObj::OpenSelectedMessage() {
  return HeldForCall(DefaultInterface())->OpenSelectedMessage();
}
HRESULT TOEAPIObj::GetMsgWndMenu(LONG wndType, LONG menuIndex, ComPtr<HostMenu>& menu) {
  HostMenu** out = Emptied(menu);
  return DefaultInterface()->GetMsgWndMenu(wndType, menuIndex, out);
}

void TOEAPIObj::InvokeEvent(DISPID dispid, vcl::TVariantArray params) {
  namespace id = dispids::OEAPIObj;
  // Maps each dispid to its handler field and argument count. The arguments keep their order: a
  // toolbar click with arguments 3 and 12 reaches the handler as toolbarId 3 and buttonId 12.
  switch (dispid) {
    case id::OnToolbarButtonClicked:
      Raise<2>(OnToolbarButtonClicked_, this, params);
      break;
    case id::OnMenuItemClicked:
      Raise<2>(OnMenuItemClicked_, this, params);
      break;
    case id::OnFolderSelectionChanged:
      Raise<1>(OnFolderSelectionChanged_, this, params);
      break;
    case id::OnMessageSelectionChanged:
      Raise<0>(OnMessageSelectionChanged_, this, params);
      break;
    case id::OnCurrentMessageChanged:
      Raise<1>(OnCurrentMessageChanged_, this, params);
      break;
    case id::OnMessageDownloadStarted:
      Raise<0>(OnMessageDownloadStarted_, this, params);
      break;
    case id::OnMessageDownloadFinished:
      Raise<0>(OnMessageDownloadFinished_, this, params);
      break;
    case id::OnNewMessageInOutbox:
      Raise<1>(OnNewMessageInOutbox_, this, params);
      break;
    case id::OnToolbarButtonMsgWndClicked:
      // The message window variant carries one argument more than the main window's toolbar click:
      // the window's id, in third place.
      Raise<3>(OnToolbarButtonMsgWndClicked_, this, params);
      break;
    case id::OnSendButtonMsgWndClicked:
      Raise<1>(OnSendButtonMsgWndClicked_, this, params);
      break;
    case id::OnNewMsgWnd:
      Raise<1>(OnNewMsgWnd_, this, params);
      break;
    case id::OnMsgWndClosed:
      // The second argument is isMainWindow, handed on as an integer, not as a bool.
      Raise<2>(OnMsgWndClosed_, this, params);
      break;
    case id::OnDatabaseChange:
      // The four integers are dt, folderId, objId and newParentId. Once a handler is assigned, all
      // four must be present, whatever kind of change dt reports.
      Raise<4>(OnDatabaseChange_, this, params);
      break;
    case id::OnMsgWndMenuItemClicked:
      Raise<3>(OnMsgWndMenuItemClicked_, this, params);
      break;
    // Events without a case are dropped silently, so a host that sends further ones causes no
    // error.
    default:
      break;
  }
}

// Publishes the same events that InvokeEvent dispatches. The names are plain strings, so the
// compiler does not notice when one stops matching its accessors.
void TOEAPIObj::DescribeClass(vcl::TClassBuilder<TOEAPIObj>& c) {
  c.Property("OnToolbarButtonClicked", &TOEAPIObj::OnToolbarButtonClicked,
             &TOEAPIObj::SetOnToolbarButtonClicked);
  c.Property("OnMenuItemClicked", &TOEAPIObj::OnMenuItemClicked, &TOEAPIObj::SetOnMenuItemClicked);
  c.Property("OnFolderSelectionChanged", &TOEAPIObj::OnFolderSelectionChanged,
             &TOEAPIObj::SetOnFolderSelectionChanged);
  c.Property("OnMessageSelectionChanged", &TOEAPIObj::OnMessageSelectionChanged,
             &TOEAPIObj::SetOnMessageSelectionChanged);
  c.Property("OnCurrentMessageChanged", &TOEAPIObj::OnCurrentMessageChanged,
             &TOEAPIObj::SetOnCurrentMessageChanged);
  c.Property("OnMessageDownloadStarted", &TOEAPIObj::OnMessageDownloadStarted,
             &TOEAPIObj::SetOnMessageDownloadStarted);
  c.Property("OnMessageDownloadFinished", &TOEAPIObj::OnMessageDownloadFinished,
             &TOEAPIObj::SetOnMessageDownloadFinished);
  c.Property("OnNewMessageInOutbox", &TOEAPIObj::OnNewMessageInOutbox, &TOEAPIObj::SetOnNewMessageInOutbox);
  c.Property("OnToolbarButtonMsgWndClicked", &TOEAPIObj::OnToolbarButtonMsgWndClicked,
             &TOEAPIObj::SetOnToolbarButtonMsgWndClicked);
  c.Property("OnSendButtonMsgWndClicked", &TOEAPIObj::OnSendButtonMsgWndClicked,
             &TOEAPIObj::SetOnSendButtonMsgWndClicked);
  c.Property("OnNewMsgWnd", &TOEAPIObj::OnNewMsgWnd, &TOEAPIObj::SetOnNewMsgWnd);
  c.Property("OnMsgWndClosed", &TOEAPIObj::OnMsgWndClosed, &TOEAPIObj::SetOnMsgWndClosed);
  c.Property("OnDatabaseChange", &TOEAPIObj::OnDatabaseChange, &TOEAPIObj::SetOnDatabaseChange);
  c.Property("OnMsgWndMenuItemClicked", &TOEAPIObj::OnMsgWndMenuItemClicked,
             &TOEAPIObj::SetOnMsgWndMenuItemClicked);
}

// ---- TOEFolderManager
// -----------------------------------------------------------------------------------------

HRESULT TOEFolderManager::GetFolder(LONG folderId, ComPtr<IOEFolder>& folder) {
  // Emptied first, so a folder from an earlier call cannot be mistaken for the result when this
  // one fails.
  IOEFolder** out = Emptied(folder);
  return DefaultInterface()->GetFolder(folderId, out);
}
HRESULT TOEFolderManager::GetRootFolder(ComPtr<IOEFolder>& folder) {
  IOEFolder** out = Emptied(folder);
  return DefaultInterface()->GetRootFolder(out);
}

void TOEFolderManager::InvokeEvent(DISPID dispid, vcl::TVariantArray params) {
  namespace id = dispids::OEFolderManager;
  switch (dispid) {
    case id::OnFolderCreated:
      Raise<1>(OnFolderCreated_, this, params);
      break;
    case id::OnFolderDeleted:
      Raise<1>(OnFolderDeleted_, this, params);
      break;
    case id::OnFolderRenamed:
      Raise<1>(OnFolderRenamed_, this, params);
      break;
    case id::OnFolderMoved:
      Raise<1>(OnFolderMoved_, this, params);
      break;
    case id::OnFolderUnreadChanged:
      Raise<1>(OnFolderUnreadChanged_, this, params);
      break;
    case id::OnNewMessage:
      // The only folder event with two arguments: the folder's id, then the new message's id. The
      // others carry the folder's id alone.
      Raise<2>(OnNewMessage_, this, params);
      break;
    default:
      break;
  }
}

void TOEFolderManager::DescribeClass(vcl::TClassBuilder<TOEFolderManager>& c) {
  c.Property("OnFolderCreated", &TOEFolderManager::OnFolderCreated, &TOEFolderManager::SetOnFolderCreated);
  c.Property("OnFolderDeleted", &TOEFolderManager::OnFolderDeleted, &TOEFolderManager::SetOnFolderDeleted);
  c.Property("OnFolderRenamed", &TOEFolderManager::OnFolderRenamed, &TOEFolderManager::SetOnFolderRenamed);
  c.Property("OnFolderMoved", &TOEFolderManager::OnFolderMoved, &TOEFolderManager::SetOnFolderMoved);
  c.Property("OnFolderUnreadChanged", &TOEFolderManager::OnFolderUnreadChanged,
             &TOEFolderManager::SetOnFolderUnreadChanged);
  c.Property("OnNewMessage", &TOEFolderManager::OnNewMessage, &TOEFolderManager::SetOnNewMessage);
}

void RegisterOEIntfClasses() {
  // Lists only the concrete classes, not their template bases. The menu item and the button get
  // their two published events through DescribeEvents of the shared control base; a new wrapper
  // class has to be added to this list to be registered.
  vcl::RegisterClasses<TOEIdentity, TOEAPIInit, TOEMenuItem, TOEButton, TOEAPIObj, TOEFolderManager>();
}

}  // namespace oeapi
