// The simulated OEAPI's COM classes (declarations; one .cpp per group).
#pragma once

#include <oeapi/Contract.h>
#include <oeapi/Html.h>

#include "ObjectBase.h"

namespace sim {

using qp::com::ComObject;
using qp::com::ComPtr;
using qp::com::ConnectionPointContainer;

// Declares the COM objects through which a plug-in drives the simulated host. They carry a shared
// link and, where needed, ids and cursors, while the data stays in SimulatorState; once the
// simulator has gone, the link leads to a null state. Most take their IDispatch from Dispatchless
// and so can be used only through the vtable, whereas the two HTML classes are made to be called
// by name. Classes that raise events add a ConnectionPointContainer. Destructors are private, so
// an object ends through its reference count and can't be deleted or put on the stack by outside
// code.
class InitObj final : public ComObject<InitObj, Dispatchless<oeapi::IOEAPIInit>, ConnectionPointContainer> {
 public:
  explicit InitObj(LinkPtr link);
  // The event is given by its dispid alone, so it can't carry arguments.
  void Fire(DISPID dispid);

 private:
  ~InitObj() override;
  LinkPtr link_;
};

// Has neither an id nor events: the link is all it needs to reach the simulator's state.
class IdentityObj final : public ComObject<IdentityObj, Dispatchless<oeapi::IOEIdentity>> {
 public:
  // The link is shared, the simulator is not: holding this object keeps the small Link alive but
  // never the SimulatorState behind it.
  explicit IdentityObj(LinkPtr link) : link_(std::move(link)) {}
  // As usual in COM, the caller owns the returned BSTR and frees it with SysFreeString. The same
  // goes for the other BSTR out arguments below.
  HRESULT STDMETHODCALLTYPE GetCurrentIdentityID(BSTR* identityId) override;

 private:
  ~IdentityObj() override = default;
  LinkPtr link_;
};

// The main object of the API. Its id and its two cursors belong to the instance, so walks made
// through two such objects don't disturb each other.
class ApiObj final : public ComObject<ApiObj, Dispatchless<oeapi::IOEAPIObj>, ConnectionPointContainer> {
 public:
  explicit ApiObj(LinkPtr link);
  // For the simulator's own code: a plain read, with no HRESULT or out argument, where a plug-in
  // calls GetObjectID.
  long ObjectId() const { return objectId_; }
  // The point is found by the IID of the event interface, so this must be one that the object
  // registers with its container.
  qp::com::ConnectionPoint* Events() { return Point(oeapi::DIID_IOEAPIObjEvents); }

  HRESULT STDMETHODCALLTYPE GetObjectID(LONG* objectId) override;
  HRESULT STDMETHODCALLTYPE GetMenu(LONG menuIndex, oeapi::HostMenu** menu) override;
  // A window id stays good while OnMsgWndClosed is being handled, because CloseWindow erases the
  // entry only after that event.
  HRESULT STDMETHODCALLTYPE GetMsgWnd(LONG msgWndId, oeapi::IOEMsgWnd** msgWnd) override;
  HRESULT STDMETHODCALLTYPE GetStandardToolbar(oeapi::IOEToolbar** toolbar) override;
  HRESULT STDMETHODCALLTYPE GetMainWindowHandle(LONG* hwnd) override;
  HRESULT STDMETHODCALLTYPE GetCurrentFolderID(LONG* folderId) override;
  HRESULT STDMETHODCALLTYPE SetCurrentFolder(LONG folderId) override;
  HRESULT STDMETHODCALLTYPE CreateMsgWndToolbar(LONG wndTypes, oeapi::IOEToolbar** toolbar) override;
  HRESULT STDMETHODCALLTYPE GetMsgWndStandardToolbar(LONG wndTypes, oeapi::IOEToolbar** toolbar) override;
  HRESULT STDMETHODCALLTYPE GetMsgWndMenu(LONG wndType, LONG menuIndex, oeapi::HostMenu** menu) override;
  HRESULT STDMETHODCALLTYPE GetMenuCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE GetMsgWndMenuCount(LONG wndType, LONG* count) override;
  HRESULT STDMETHODCALLTYPE GetToolbar(LONG toolbarId, oeapi::IOEToolbar** toolbar) override;
  HRESULT STDMETHODCALLTYPE GetMenuItem(LONG menuItemId, oeapi::IOEMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE ReleaseToolbars() override;
  // Both ids matter: SimulatorState::SendStored does nothing when the message isn't in the given
  // folder.
  HRESULT STDMETHODCALLTYPE SendStoredMessage(LONG folderId, LONG msgId) override;
  // Starts a walk that GetNextMsgWndID goes on with. The position is kept in this object, so two
  // walks at once through the same object would share it.
  HRESULT STDMETHODCALLTYPE GetFirstMsgWndID(LONG* msgWndId) override;
  HRESULT STDMETHODCALLTYPE GetNextMsgWndID(LONG* msgWndId) override;
  HRESULT STDMETHODCALLTYPE ReleaseMenus() override;
  HRESULT STDMETHODCALLTYPE ComposeMessage() override;
  HRESULT STDMETHODCALLTYPE GetCurrentMessageID(LONG* msgId) override;
  HRESULT STDMETHODCALLTYPE GetSelectedMessageCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE IsMessageSelected(LONG msgId, LONG* selected) override;
  // Starts the walk over the selection, with a position separate from that of the window walk, so
  // the two can be nested.
  HRESULT STDMETHODCALLTYPE GetFirstSelectedMessageID(LONG* msgId) override;
  HRESULT STDMETHODCALLTYPE GetNextSelectedMessageID(LONG* msgId) override;
  HRESULT STDMETHODCALLTYPE AddSelectedMessage(LONG msgId) override;
  HRESULT STDMETHODCALLTYPE SetSelectedMessage(LONG msgId) override;
  HRESULT STDMETHODCALLTYPE OpenMessage(LONG folderId, LONG msgId) override;
  HRESULT STDMETHODCALLTYPE GetVersion(BSTR* version) override;
  HRESULT STDMETHODCALLTYPE GetHostKind(LONG* hostKind) override;
  // With several messages selected, SimulatorState::OpenSelected opens only the first.
  HRESULT STDMETHODCALLTYPE OpenSelectedMessage() override;

 private:
  ~ApiObj() override;
  LinkPtr link_;
  long objectId_;
  // A position and not an iterator, because SetSelection replaces the whole list between calls. It
  // may lie beyond the end of a shorter new selection and has to be compared with the present
  // size.
  std::size_t selectionCursor_ = 0;
  // Closing a window takes its id out of the order and moves the later ones down a place: after 10
  // is closed, {10, 20, 30} has 20 at position 0.
  std::size_t windowCursor_ = 0;
};

// Reaches the folders as a whole, while a FolderObj stands for a single one. Folder events are
// taken from here, as FolderObj has no connection points.
class FolderManagerObj final
    : public ComObject<FolderManagerObj, Dispatchless<oeapi::IOEFolderManager>, ConnectionPointContainer> {
 public:
  explicit FolderManagerObj(LinkPtr link);
  qp::com::ConnectionPoint* Events() { return Point(oeapi::DIID_IOEFolderManagerEvents); }

  HRESULT STDMETHODCALLTYPE GetFirstFolder(oeapi::IOEFolder** folder) override;
  HRESULT STDMETHODCALLTYPE GetNextFolder(oeapi::IOEFolder** folder) override;
  HRESULT STDMETHODCALLTYPE GetInboxFolder(oeapi::IOEFolder** folder) override;
  HRESULT STDMETHODCALLTYPE CreateFolder(LONG parentId, BSTR name, oeapi::IOEFolder** folder) override;
  HRESULT STDMETHODCALLTYPE DeleteFolder(LONG folderId) override;
  HRESULT STDMETHODCALLTYPE MoveFolder(LONG folderId, LONG newParentId) override;
  HRESULT STDMETHODCALLTYPE GetFolder(LONG folderId, oeapi::IOEFolder** folder) override;
  HRESULT STDMETHODCALLTYPE GetRootFolder(oeapi::IOEFolder** folder) override;

 private:
  ~FolderManagerObj() override;
  LinkPtr link_;
  // The position of the GetFirstFolder and GetNextFolder walk. It lives as long as this object, so
  // a walk can't be continued through another manager object.
  std::size_t cursor_ = 0;
};

// Stands for one folder by its id. Two objects may name the same folder, and each then has its own
// positions.
class FolderObj final : public ComObject<FolderObj, Dispatchless<oeapi::IOEFolder>> {
 public:
  // Stores the id without looking it up, so a folder that doesn't exist is noticed only when a
  // method is called.
  FolderObj(LinkPtr link, int folderId) : link_(std::move(link)), folderId_(folderId) {}

  HRESULT STDMETHODCALLTYPE GetID(LONG* folderId) override;
  HRESULT STDMETHODCALLTYPE GetFirstChild(oeapi::IOEFolder** child) override;
  HRESULT STDMETHODCALLTYPE GetNextChild(oeapi::IOEFolder** child) override;
  HRESULT STDMETHODCALLTYPE GetFirstMessage(oeapi::IOEMessage** message) override;
  HRESULT STDMETHODCALLTYPE GetNextMessage(oeapi::IOEMessage** message) override;
  HRESULT STDMETHODCALLTYPE GetMessage(LONG msgId, oeapi::IOEMessage** message) override;
  HRESULT STDMETHODCALLTYPE Rename(BSTR name) override;
  HRESULT STDMETHODCALLTYPE DeleteMessage(LONG msgId, LONG permanent) override;
  HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE IsKind1(LONG* result) override;
  HRESULT STDMETHODCALLTYPE IsKind2(LONG* result) override;
  HRESULT STDMETHODCALLTYPE IsKind3(LONG* result) override;
  HRESULT STDMETHODCALLTYPE IsKind4(LONG* result) override;
  HRESULT STDMETHODCALLTYPE IsKind5(LONG* result) override;

 private:
  ~FolderObj() override = default;
  // Shared by the IsKind1 to IsKind5 tests, which differ in the journaled operation and the kind
  // asked for. Being noexcept, it must keep throwing work inside the COM boundary, or the process
  // ends.
  HRESULT IsKind(const char* operation, int kind, LONG* result) noexcept;
  LinkPtr link_;
  int folderId_;
  // Children and messages have separate positions, so a caller can go through the messages of a
  // folder in the middle of a walk over its subfolders.
  std::size_t childCursor_ = 0;
  std::size_t messageCursor_ = 0;
};

// Stands for one message by its id and keeps no copy of the content, so an object is cheap to make
// and has nothing to refresh.
class MessageObj final : public ComObject<MessageObj, Dispatchless<oeapi::IOEMessage>> {
 public:
  MessageObj(LinkPtr link, int msgId) : link_(std::move(link)), msgId_(msgId) {}

  HRESULT STDMETHODCALLTYPE GetID(LONG* msgId) override;
  HRESULT STDMETHODCALLTYPE GetFolderID(LONG* folderId) override;
  HRESULT STDMETHODCALLTYPE GetSubject(BSTR* subject) override;
  HRESULT STDMETHODCALLTYPE GetNormalizedSubject(BSTR* subject) override;
  HRESULT STDMETHODCALLTYPE GetDisplayFrom(BSTR* from) override;
  HRESULT STDMETHODCALLTYPE GetDisplayTo(BSTR* to) override;
  HRESULT STDMETHODCALLTYPE GetState(LONG* state) override;
  HRESULT STDMETHODCALLTYPE SetState(LONG state) override;
  HRESULT STDMETHODCALLTYPE GetEmailFrom(BSTR* address) override;
  HRESULT STDMETHODCALLTYPE GetEmailTo(BSTR* address) override;
  HRESULT STDMETHODCALLTYPE GetSize(LONG* bytes) override;
  HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override;
  HRESULT STDMETHODCALLTYPE SetPriority(LONG priority) override;
  HRESULT STDMETHODCALLTYPE GetDate(BSTR* date) override;
  HRESULT STDMETHODCALLTYPE GetAccountName(BSTR* account) override;
  HRESULT STDMETHODCALLTYPE HasAttachments(LONG* result) override;
  // A body handle is a plain number for a part of the message. It holds no reference, so the
  // caller has nothing to release.
  HRESULT STDMETHODCALLTYPE GetBodyHandle(LONG bodyHandle, LONG location, LONG* result) override;
  HRESULT STDMETHODCALLTYPE GetPlainBodyHandle(LONG* bodyHandle) override;
  HRESULT STDMETHODCALLTYPE GetHTMLBodyHandle(LONG* bodyHandle) override;
  HRESULT STDMETHODCALLTYPE IsMultipart(LONG bodyHandle, LONG* result) override;
  HRESULT STDMETHODCALLTYPE GetContentType(LONG bodyHandle, BSTR* contentType) override;
  HRESULT STDMETHODCALLTYPE GetContentSubtype(LONG bodyHandle, BSTR* contentSubtype) override;
  HRESULT STDMETHODCALLTYPE GetBodyText(LONG bodyHandle, BSTR* text) override;
  // Answers in two ways, the HRESULT and the result argument, so a caller has to look at both.
  // GetHeaderProperty does the same with success.
  HRESULT STDMETHODCALLTYPE SetBodyText(LONG bodyHandle, BSTR text, BSTR contentType, BSTR contentSubtype,
                                        LONG* result) override;
  HRESULT STDMETHODCALLTYPE GetHeaderProperty(LONG bodyHandle, LONG propId, BSTR* value,
                                              LONG* success) override;
  HRESULT STDMETHODCALLTYPE SetHeaderProperty(LONG bodyHandle, LONG propId, BSTR value) override;
  HRESULT STDMETHODCALLTYPE GetFilename(LONG bodyHandle, BSTR* fileName) override;
  HRESULT STDMETHODCALLTYPE IsAttachment(LONG bodyHandle, LONG* result) override;
  HRESULT STDMETHODCALLTYPE GetBodySize(LONG bodyHandle, LONG* bytes) override;
  HRESULT STDMETHODCALLTYPE InsertBody(LONG bodyHandle, LONG location, LONG* newHandle) override;
  HRESULT STDMETHODCALLTYPE DeleteBody(LONG bodyHandle) override;
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override;
  HRESULT STDMETHODCALLTYPE SetMarkOn() override;
  HRESULT STDMETHODCALLTYPE SetMarkOff() override;
  HRESULT STDMETHODCALLTYPE IsMarked(LONG* result) override;
  HRESULT STDMETHODCALLTYPE IsUnread(LONG* result) override;
  HRESULT STDMETHODCALLTYPE MarkAsRead() override;
  HRESULT STDMETHODCALLTYPE MarkAsUnread() override;
  // The returned message is a reference that the caller must release, as with the other interface
  // out arguments.
  HRESULT STDMETHODCALLTYPE MoveToFolder(LONG folderId, oeapi::IOEMessage** moved) override;
  HRESULT STDMETHODCALLTYPE GetCC(BSTR* cc) override;
  HRESULT STDMETHODCALLTYPE GetReplyTo(BSTR* replyTo) override;
  HRESULT STDMETHODCALLTYPE GetInternetMessageID(BSTR* messageId) override;
  HRESULT STDMETHODCALLTYPE GetReceivedDate(BSTR* date) override;
  HRESULT STDMETHODCALLTYPE IsDownloaded(LONG* result) override;
  HRESULT STDMETHODCALLTYPE Delete(LONG permanent) override;
  HRESULT STDMETHODCALLTYPE CloneToFolder(LONG folderId, oeapi::IOEMessage** copy) override;
  HRESULT STDMETHODCALLTYPE Commit() override;

 private:
  ~MessageObj() override = default;
  // The header has only the declaration, so this template can be used just in the source file that
  // defines it. The same holds for the other private helpers taking a line and a body.
  template <class L, class F>
  HRESULT OnMessage(const L& line, F&& body) noexcept;
  // Because only a copy is edited, a body that fails halfway leaves the stored message as it was.
  template <class L, class F>
  HRESULT OnEdit(const L& line, F&& body) noexcept;  // body edits a copy, which is stored on S_OK
  // The common path of getters that return a header's text: op names the call for the journal and
  // property picks the header.
  HRESULT HeaderText(const char* op, int property, BSTR* out) noexcept;
  LinkPtr link_;
  int msgId_;
};

// One object serves a window for as long as it is open, cached in its WindowData by WindowObject.
// Closing the window drops that reference; an object still held by a plug-in lives on, but its
// calls then fail with E_FAIL.
class MsgWndObj final : public ComObject<MsgWndObj, Dispatchless<oeapi::IOEMsgWnd>> {
 public:
  MsgWndObj(LinkPtr link, long msgWndId) : link_(std::move(link)), msgWndId_(msgWndId) {}

  HRESULT STDMETHODCALLTYPE GetSubject(BSTR* subject) override;
  // The BSTR stays the caller's. The text is copied into the window's entry, so it may be freed as
  // soon as the call returns.
  HRESULT STDMETHODCALLTYPE SetSubject(BSTR subject) override;
  HRESULT STDMETHODCALLTYPE GetTo(BSTR* to) override;
  HRESULT STDMETHODCALLTYPE Send() override;
  HRESULT STDMETHODCALLTYPE CancelSend() override;
  HRESULT STDMETHODCALLTYPE SetTo(BSTR to) override;
  HRESULT STDMETHODCALLTYPE GetCC(BSTR* cc) override;
  HRESULT STDMETHODCALLTYPE SetCC(BSTR cc) override;
  HRESULT STDMETHODCALLTYPE GetBody(BSTR* body) override;
  // Takes a pointer to the BSTR although it only reads it; the string isn't replaced or freed.
  // SetHTMLBody works in the same way.
  HRESULT STDMETHODCALLTYPE SetBody(BSTR* body) override;
  HRESULT STDMETHODCALLTYPE GetBodyLength(LONG* length) override;
  HRESULT STDMETHODCALLTYPE GetKind(LONG* kind) override;
  HRESULT STDMETHODCALLTYPE GetHTMLDocument(IDispatch** document) override;
  HRESULT STDMETHODCALLTYPE SetHTMLBody(BSTR* html) override;
  HRESULT STDMETHODCALLTYPE GetWindowHandle(LONG* hwnd) override;
  HRESULT STDMETHODCALLTYPE GetMenuItem(LONG menuItemId, oeapi::IOEMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE GetToolbar(LONG toolbarId, oeapi::IOEToolbar** toolbar) override;

 private:
  ~MsgWndObj() override = default;
  // The body gets the simulator's state and the window's entry, and is skipped when the window is
  // closed or a fault is injected.
  template <class L, class F>
  HRESULT OnWindow(const L& line, F&& body) noexcept;
  LinkPtr link_;
  long msgWndId_;
};

// The HTML document of a message window and its body element, answered through IDispatch by name.
class HtmlDocumentObj final
    : public ComObject<HtmlDocumentObj, TypelessDispatch<oeapi::HTMLDocument2Dispatch>> {
 public:
  // Takes the window id and not the MsgWndObj, so a document doesn't keep that object alive.
  HtmlDocumentObj(LinkPtr link, long msgWndId) : link_(std::move(link)), msgWndId_(msgWndId) {}
  // Must be asked first by a caller that goes by name, as Invoke answers only to the id given out
  // here.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override;

 private:
  ~HtmlDocumentObj() override = default;
  LinkPtr link_;
  long msgWndId_;
};

// The body element, fetched through the document's body property. It needs only the link and the
// window id, so the document may be released before it.
class HtmlElementObj final : public ComObject<HtmlElementObj, TypelessDispatch<oeapi::HTMLElementDispatch>> {
 public:
  HtmlElementObj(LinkPtr link, long msgWndId) : link_(std::move(link)), msgWndId_(msgWndId) {}
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  // Only reading outerHTML is answered. The params aren't looked at, and writing gives
  // DISP_E_MEMBERNOTFOUND.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override;

 private:
  ~HtmlElementObj() override = default;
  LinkPtr link_;
  long msgWndId_;
};

// A top-level host menu as handed to one main object (owner) or to nobody (0).
class HostMenuObj final : public ComObject<HostMenuObj, Dispatchless<oeapi::HostMenu>> {
 public:
  // The set and the index together name the menu, as an index alone would fit a menu in more than
  // one set.
  HostMenuObj(LinkPtr link, int menuSet, int menuIndex, long owner)
      : link_(std::move(link)), menuSet_(menuSet), menuIndex_(menuIndex), owner_(owner) {}
  HRESULT STDMETHODCALLTYPE AddSeparator(oeapi::IOEMenuItem** separator) override;
  HRESULT STDMETHODCALLTYPE AddItem(BSTR caption, oeapi::IOEMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE InsertItem(BSTR caption, LONG position, oeapi::IOEMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE InsertSeparator(LONG position, oeapi::IOEMenuItem** separator) override;

 private:
  ~HostMenuObj() override = default;
  // One path for the four public methods, which come down to a separator or a captioned item and
  // the position it goes to.
  template <class L>
  HRESULT Add(const L& line, bool separator, BSTR caption, long position, oeapi::IOEMenuItem** item) noexcept;
  LinkPtr link_;
  int menuSet_;
  int menuIndex_;
  long owner_;
};

// A menu item: the template (msgWndId 0) or a message window's instance of it.
class MenuItemObj final
    : public ComObject<MenuItemObj, Dispatchless<oeapi::IOEMenuItem>, ConnectionPointContainer> {
 public:
  // Like the id, the window is fixed at construction: an object for the template never turns into
  // one for a window.
  MenuItemObj(LinkPtr link, long id, long msgWndId);
  qp::com::ConnectionPoint* Events() { return Point(oeapi::DIID_IOEMenuItemEvents); }

  HRESULT STDMETHODCALLTYPE GetID(LONG* menuItemId) override;
  HRESULT STDMETHODCALLTYPE Destroy() override;
  HRESULT STDMETHODCALLTYPE SetEnabled(LONG enabled) override;
  HRESULT STDMETHODCALLTYPE SetCheckable(LONG checkable) override;
  HRESULT STDMETHODCALLTYPE SetChecked(LONG checked) override;
  HRESULT STDMETHODCALLTYPE GetChecked(LONG* checked) override;
  HRESULT STDMETHODCALLTYPE SetVisible(LONG visible) override;
  HRESULT STDMETHODCALLTYPE SetCaption(BSTR caption) override;
  HRESULT STDMETHODCALLTYPE CreateSubItem(BSTR caption, oeapi::IOEMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE CreateSubSeparator(oeapi::IOEMenuItem** separator) override;

 private:
  ~MenuItemObj() override = default;
  void ItemStateHide(SimulatorState& s);
  // Noexcept like its counterparts, so anything that can throw belongs in the body, which has to
  // run inside the COM boundary.
  template <class L, class F>
  HRESULT OnItem(const L& line, F&& body) noexcept;
  LinkPtr link_;
  // A template and its window instances share this id, and msgWndId_ tells them apart: item 12
  // with window 0 is the template, item 12 with a window's id is that window's instance.
  long id_;
  long msgWndId_;
};

// A toolbar as handed to one main object (owner), or a message window's instance of a template.
class ToolbarObj final : public ComObject<ToolbarObj, Dispatchless<oeapi::IOEToolbar>> {
 public:
  // MsgWndObj::GetToolbar passes owner 0 and the window's id. The two are neighbouring longs, so
  // swapping them would still compile.
  ToolbarObj(LinkPtr link, long id, long owner, long msgWndId)
      : link_(std::move(link)), id_(id), owner_(owner), msgWndId_(msgWndId) {}

  HRESULT STDMETHODCALLTYPE SetVisible(LONG visible) override;
  HRESULT STDMETHODCALLTYPE CreateButton(BSTR caption, LONG image, LONG hotImage,
                                         oeapi::IOEButton** button) override;
  HRESULT STDMETHODCALLTYPE CreateSeparator(oeapi::IOEButton** separator) override;
  HRESULT STDMETHODCALLTYPE GetID(LONG* toolbarId) override;
  HRESULT STDMETHODCALLTYPE AttachToObject(LONG objectId) override;
  HRESULT STDMETHODCALLTYPE SetButtonSize(LONG width, LONG height, LONG* result) override;
  HRESULT STDMETHODCALLTYPE SetStyleFlag(LONG flag) override;
  HRESULT STDMETHODCALLTYPE SetTextBelow(LONG textBelow) override;
  HRESULT STDMETHODCALLTYPE GetButton(LONG buttonId, oeapi::IOEButton** button) override;

 private:
  ~ToolbarObj() override = default;
  template <class L, class F>
  HRESULT OnToolbar(const L& line, F&& body) noexcept;
  LinkPtr link_;
  long id_;
  // The id of the main object that the toolbar was handed to, or 0 for a window's instance.
  long owner_;
  long msgWndId_;
};

// A toolbar button or separator, addressed like a menu item by its id and a window id. It has a
// connection point of its own, so a client listens to each button separately.
class ButtonObj final
    : public ComObject<ButtonObj, Dispatchless<oeapi::IOEButton>, ConnectionPointContainer> {
 public:
  ButtonObj(LinkPtr link, long id, long msgWndId);
  qp::com::ConnectionPoint* Events() { return Point(oeapi::DIID_IOEButtonEvents); }

  HRESULT STDMETHODCALLTYPE Destroy() override;
  HRESULT STDMETHODCALLTYPE GetID(LONG* buttonId) override;
  HRESULT STDMETHODCALLTYPE SetEnabled(LONG enabled) override;
  HRESULT STDMETHODCALLTYPE SetVisible(LONG visible) override;
  HRESULT STDMETHODCALLTYPE SetCaption(BSTR caption) override;
  HRESULT STDMETHODCALLTYPE SetPopup(LONG popup) override;
  HRESULT STDMETHODCALLTYPE SetCheckable(LONG checkable) override;
  HRESULT STDMETHODCALLTYPE SetChecked(LONG checked) override;
  HRESULT STDMETHODCALLTYPE GetChecked(LONG* checked) override;
  HRESULT STDMETHODCALLTYPE SetTooltip(BSTR tooltip) override;
  // The picture is only lent for the call; code that keeps it longer has to take its own
  // reference.
  HRESULT STDMETHODCALLTYPE SetPicture(IDispatch* picture) override;
  HRESULT STDMETHODCALLTYPE SetPicture2(IDispatch* picture) override;
  HRESULT STDMETHODCALLTYPE CreateSubButton(BSTR caption, LONG image, LONG hotImage,
                                            oeapi::IOEButton** button) override;
  HRESULT STDMETHODCALLTYPE CreateSubSeparator(oeapi::IOEButton** separator) override;

 private:
  ~ButtonObj() override = default;
  template <class L, class F>
  HRESULT OnButton(const L& line, F&& body) noexcept;
  // Shared by the picture setters, with apply as the part that differs. Unlike OnButton it isn't
  // noexcept, so an exception outside the COM boundary would reach the vtable method that called
  // it.
  template <class Apply>
  HRESULT SetFace(const char* operation, IDispatch* picture, Apply&& apply);
  LinkPtr link_;
  long id_;
  long msgWndId_;
};

// The class object registered for one creatable class.
class ClassObject final : public ComObject<ClassObject, IClassFactory> {
 public:
  using Create = HRESULT (*)(const LinkPtr&, REFIID, void**);
  // Passes CountAs::Factory to the base, so that class objects are counted apart from the ordinary
  // ones.
  ClassObject(LinkPtr link, CLSID clsid, Create create)
      : ComObject(qp::com::CountAs::Factory), link_(std::move(link)), clsid_(clsid), create_(create) {}
  // Create takes the same riid and ppv, so the interface asked for can be fetched from the new
  // object directly.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  // Succeeds without keeping a lock count, so a lock has no effect on how long anything lives.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ~ClassObject() override = default;
  LinkPtr link_;
  CLSID clsid_;
  // A plain function pointer can't carry state of its own, which is why Create is given the link
  // as an argument.
  Create create_;
};

}  // namespace sim
