// The OEAPI contract: interfaces, method order, class/interface/event ids and event DISPIDs.
//
// Every interface derives from IDispatch, so its first own method sits at vtable position 7. The whole
// method table, with every position, is in docs/oeapi-contract.md; tests/oeapi checks it. Methods return a
// status that callers do not read; results come through out parameters, which the host sets to 0 / nullptr
// when it has nothing. Strings in are BSTR, flags are LONG 0/1.
#pragma once

#include <winapi.h>

namespace oeapi {

struct IOEAPIInit;
struct IOEAPIObj;
struct IOEFolderManager;
struct IOEIdentity;
struct IOEFolder;
struct IOEMessage;
struct IOEMsgWnd;
struct IOEToolbar;
struct IOEButton;
struct IOEMenuItem;
struct HostMenu;

// --- Ids: {12BAFxxx-264C-464B-9D58-C83B3781DD4y} ---------------------------------------------------------

namespace details {
constexpr GUID OeapiGuid(unsigned xxx, unsigned char y) {
  return GUID{static_cast<decltype(GUID{}.Data1)>(0x12BAF000U | xxx),
              0x264C,
              0x464B,
              {0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, y}};
}
}  // namespace details

// Classes created by class id (or ProgID).
inline constexpr GUID CLSID_OEAPIObj = details::OeapiGuid(0x138, 0x4C);
inline constexpr GUID CLSID_OEFolderManager = details::OeapiGuid(0x0A5, 0x4B);
inline constexpr GUID CLSID_OEIdentity = details::OeapiGuid(0x062, 0x4B);
inline constexpr GUID CLSID_OEAPIInit = details::OeapiGuid(0x052, 0x4B);
// ProgID "OEAPI.OEToolbar": a new main-window toolbar (answers IOEToolbar).
inline constexpr GUID CLSID_OEToolbar = details::OeapiGuid(0x141, 0x4C);
inline constexpr const char16_t kOEToolbarProgID[] = u"OEAPI.OEToolbar";
// Classes of objects the host hands out (never created by the plug-in).
inline constexpr GUID CLSID_OEMenuItem = details::OeapiGuid(0x159, 0x4C);
inline constexpr GUID CLSID_OEButton = details::OeapiGuid(0x148, 0x4C);

// Interfaces.
inline constexpr GUID IID_IOEAPIObj = details::OeapiGuid(0x137, 0x4C);
inline constexpr GUID IID_IOEFolderManager = details::OeapiGuid(0x0C9, 0x4B);
inline constexpr GUID IID_IOEIdentity = details::OeapiGuid(0x072, 0x4B);
inline constexpr GUID IID_IOEAPIInit = details::OeapiGuid(0x051, 0x4B);
inline constexpr GUID IID_IOEMenuItem = details::OeapiGuid(0x158, 0x4C);
inline constexpr GUID IID_IOEButton = details::OeapiGuid(0x144, 0x4C);
inline constexpr GUID IID_IOEToolbar = details::OeapiGuid(0x140, 0x4C);
inline constexpr GUID IID_IOEMsgWnd = details::OeapiGuid(0x15B, 0x4C);
inline constexpr GUID IID_IOEFolder = details::OeapiGuid(0x0A1, 0x4B);
inline constexpr GUID IID_IOEMessage = details::OeapiGuid(0x0B5, 0x4B);
// The host's top-level menu object has no id of its own. This one is private to this code base (outside the
// OEAPI family) so that objects of ours can answer it from an interface table; nothing ever asks a real host
// for it.
inline constexpr GUID IID_HostMenu = {
    0x3326873A, 0xAA8B, 0x4297, {0x98, 0x2B, 0x89, 0xB1, 0x4E, 0x18, 0xE2, 0x8A}};

// Event (dispatch) interfaces, advised on the object's connection point.
inline constexpr GUID DIID_IOEAPIObjEvents = details::OeapiGuid(0x139, 0x4C);
inline constexpr GUID DIID_IOEFolderManagerEvents = details::OeapiGuid(0x091, 0x4B);
inline constexpr GUID DIID_IOEAPIInitEvents = details::OeapiGuid(0x050, 0x4B);
inline constexpr GUID DIID_IOEMenuItemEvents = details::OeapiGuid(0x157, 0x4C);
inline constexpr GUID DIID_IOEButtonEvents = details::OeapiGuid(0x156, 0x4C);

// --- Event DISPIDs (arguments in declaration order; every argument is a VT_I4) ---------------------------

namespace dispids {
namespace OEAPIInit {
inline constexpr DISPID OnInitOEAPI = 1;
inline constexpr DISPID OnShutdownOEAPI = 2;
}  // namespace OEAPIInit
// Menu items and buttons share their event numbers.
namespace OEMenuItem {
inline constexpr DISPID OnClick = 1;        // ()
inline constexpr DISPID OnMsgWndClick = 2;  // (msgWndId)
}  // namespace OEMenuItem
namespace OEButton {
inline constexpr DISPID OnClick = 1;        // ()
inline constexpr DISPID OnMsgWndClick = 2;  // (msgWndId)
}  // namespace OEButton
namespace OEAPIObj {
inline constexpr DISPID OnToolbarButtonClicked = 1;        // (toolbarId, buttonId)
inline constexpr DISPID OnMenuItemClicked = 2;             // (menuIndex, menuItemId)
inline constexpr DISPID OnFolderSelectionChanged = 3;      // (folderId)
inline constexpr DISPID OnMessageSelectionChanged = 4;     // ()
inline constexpr DISPID OnCurrentMessageChanged = 5;       // (msgId)
inline constexpr DISPID OnMessageDownloadStarted = 6;      // ()
inline constexpr DISPID OnMessageDownloadFinished = 7;     // ()
inline constexpr DISPID OnNewMessageInOutbox = 8;          // (msgId)
inline constexpr DISPID OnToolbarButtonMsgWndClicked = 9;  // (toolbarId, buttonId, msgWndId)
inline constexpr DISPID OnSendButtonMsgWndClicked = 10;    // (msgWndId)
inline constexpr DISPID OnNewMsgWnd = 11;                  // (msgWndId)
inline constexpr DISPID OnMsgWndClosed = 12;               // (msgWndId, isMainWindow)
inline constexpr DISPID OnDatabaseChange = 13;             // (dt, folderId, objId, newParentId)
inline constexpr DISPID OnMsgWndMenuItemClicked = 14;      // (menuIndex, menuItemId, msgWndId)
}  // namespace OEAPIObj
namespace OEFolderManager {
inline constexpr DISPID OnFolderCreated = 1;        // (folderId)
inline constexpr DISPID OnFolderDeleted = 2;        // (folderId)
inline constexpr DISPID OnFolderRenamed = 3;        // (folderId)
inline constexpr DISPID OnFolderMoved = 4;          // (folderId)
inline constexpr DISPID OnFolderUnreadChanged = 5;  // (folderId)
inline constexpr DISPID OnNewMessage = 6;           // (folderId, newMsgId)
}  // namespace OEFolderManager
}  // namespace dispids

// OnDatabaseChange's dt argument. Message codes concern message objId in folder folderId; folder codes
// concern folder folderId whose parent is objId (1 = the root), moved to newParentId for dtFolderMoved.
enum TOEDatabaseTransaction : LONG {
  dtMessageAdded = 0x101,
  dtMessageDeleted = 0x104,
  dtMessageChanged = 0x108,
  dtMessageStateChanged = 0x110,
  dtFolderCreated = 0x201,
  dtFolderDeleted = 0x204,
  dtFolderRenamed = 0x220,
  dtFolderMoved = 0x240,
};

// --- Values passed to and from the host --------------------------------------------------------------------

// IOEMessage.GetState / SetState: an unsent message opens as a compose window (and may not be re-sent).
inline constexpr LONG kMessageStateUnsent = 8;
// IOEMessage.GetBodyHandle locations.
inline constexpr LONG kBodyRoot = 0;
inline constexpr LONG kBodyParent = 1;
inline constexpr LONG kBodyFirstChild = 2;
inline constexpr LONG kBodyLastChild = 3;
inline constexpr LONG kBodyNext = 4;
inline constexpr LONG kBodyPrevious = 5;
// IOEMessage.GetHeaderProperty / SetHeaderProperty property numbers.
inline constexpr LONG kHeaderSubject = 5;
inline constexpr LONG kHeaderFrom = 6;
inline constexpr LONG kHeaderBcc = 16;
inline constexpr LONG kHeaderTo = 25;
inline constexpr LONG kHeaderCc = 29;
inline constexpr LONG kHeaderNormalizedSubject = 49;
// IOEMsgWnd.GetKind, and the window-type masks of the message-window toolbar and menu operations.
inline constexpr LONG kMsgWndRead = 1;
inline constexpr LONG kMsgWndCompose = 2;

// --- Interfaces (position in the comment) ------------------------------------------------------------------

// The init object: no operations; it reports OEAPI's start and shutdown through its events.
struct IOEAPIInit : IDispatch {
 protected:
  ~IOEAPIInit() = default;
};

// The plug-in's main object: menus, toolbars, message windows and the main window's selection.
struct IOEAPIObj : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetObjectID(LONG* objectId) = 0;                                    // 7
  virtual HRESULT STDMETHODCALLTYPE GetMenu(LONG menuIndex, HostMenu** menu) = 0;                       // 8
  virtual HRESULT STDMETHODCALLTYPE GetMsgWnd(LONG msgWndId, IOEMsgWnd** msgWnd) = 0;                   // 9
  virtual HRESULT STDMETHODCALLTYPE GetStandardToolbar(IOEToolbar** toolbar) = 0;                       // 10
  virtual HRESULT STDMETHODCALLTYPE GetMainWindowHandle(LONG* hwnd) = 0;                                // 11
  virtual HRESULT STDMETHODCALLTYPE GetCurrentFolderID(LONG* folderId) = 0;                             // 12
  virtual HRESULT STDMETHODCALLTYPE SetCurrentFolder(LONG folderId) = 0;                                // 13
  virtual HRESULT STDMETHODCALLTYPE CreateMsgWndToolbar(LONG wndTypes, IOEToolbar** toolbar) = 0;       // 14
  virtual HRESULT STDMETHODCALLTYPE GetMsgWndStandardToolbar(LONG wndTypes, IOEToolbar** toolbar) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE GetMsgWndMenu(LONG wndType, LONG menuIndex, HostMenu** menu) = 0;   // 16
  virtual HRESULT STDMETHODCALLTYPE GetMenuCount(LONG* count) = 0;                                      // 17
  virtual HRESULT STDMETHODCALLTYPE GetMsgWndMenuCount(LONG wndType, LONG* count) = 0;                  // 18
  virtual HRESULT STDMETHODCALLTYPE GetToolbar(LONG toolbarId, IOEToolbar** toolbar) = 0;               // 19
  virtual HRESULT STDMETHODCALLTYPE GetMenuItem(LONG menuItemId, IOEMenuItem** item) = 0;               // 20
  virtual HRESULT STDMETHODCALLTYPE ReleaseToolbars() = 0;                                              // 21
  virtual HRESULT STDMETHODCALLTYPE SendStoredMessage(LONG folderId, LONG msgId) = 0;                   // 22
  virtual HRESULT STDMETHODCALLTYPE GetFirstMsgWndID(LONG* msgWndId) = 0;                               // 23
  virtual HRESULT STDMETHODCALLTYPE GetNextMsgWndID(LONG* msgWndId) = 0;                                // 24
  virtual HRESULT STDMETHODCALLTYPE ReleaseMenus() = 0;                                                 // 25
  virtual HRESULT STDMETHODCALLTYPE ComposeMessage() = 0;                                               // 26
  virtual HRESULT STDMETHODCALLTYPE GetCurrentMessageID(LONG* msgId) = 0;                               // 27
  virtual HRESULT STDMETHODCALLTYPE GetSelectedMessageCount(LONG* count) = 0;                           // 28
  virtual HRESULT STDMETHODCALLTYPE IsMessageSelected(LONG msgId, LONG* selected) = 0;                  // 29
  virtual HRESULT STDMETHODCALLTYPE GetFirstSelectedMessageID(LONG* msgId) = 0;                         // 30
  virtual HRESULT STDMETHODCALLTYPE GetNextSelectedMessageID(LONG* msgId) = 0;                          // 31
  virtual HRESULT STDMETHODCALLTYPE AddSelectedMessage(LONG msgId) = 0;                                 // 32
  virtual HRESULT STDMETHODCALLTYPE SetSelectedMessage(LONG msgId) = 0;                                 // 33
  virtual HRESULT STDMETHODCALLTYPE OpenMessage(LONG folderId, LONG msgId) = 0;                         // 34
  virtual HRESULT STDMETHODCALLTYPE GetVersion(BSTR* version) = 0;                                      // 35
  virtual HRESULT STDMETHODCALLTYPE GetHostKind(LONG* hostKind) = 0;                                    // 36
  virtual HRESULT STDMETHODCALLTYPE OpenSelectedMessage() = 0;                                          // 37

 protected:
  ~IOEAPIObj() = default;
};

// The folder tree of the current identity's store.
struct IOEFolderManager : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetFirstFolder(IOEFolder** folder) = 0;                          // 7
  virtual HRESULT STDMETHODCALLTYPE GetNextFolder(IOEFolder** folder) = 0;                           // 8
  virtual HRESULT STDMETHODCALLTYPE GetInboxFolder(IOEFolder** folder) = 0;                          // 9
  virtual HRESULT STDMETHODCALLTYPE CreateFolder(LONG parentId, BSTR name, IOEFolder** folder) = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE DeleteFolder(LONG folderId) = 0;                                 // 11
  virtual HRESULT STDMETHODCALLTYPE MoveFolder(LONG folderId, LONG newParentId) = 0;                 // 12
  virtual HRESULT STDMETHODCALLTYPE GetFolder(LONG folderId, IOEFolder** folder) = 0;                // 13
  virtual HRESULT STDMETHODCALLTYPE GetRootFolder(IOEFolder** folder) = 0;                           // 14

 protected:
  ~IOEFolderManager() = default;
};

// The current user identity of the mail client.
struct IOEIdentity : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetCurrentIdentityID(BSTR* identityId) = 0;  // 7

 protected:
  ~IOEIdentity() = default;
};

// One folder of the store. The child and message walks keep their position in the folder object.
struct IOEFolder : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetID(LONG* folderId) = 0;                         // 7
  virtual HRESULT STDMETHODCALLTYPE GetFirstChild(IOEFolder** child) = 0;              // 8
  virtual HRESULT STDMETHODCALLTYPE GetNextChild(IOEFolder** child) = 0;               // 9
  virtual HRESULT STDMETHODCALLTYPE GetFirstMessage(IOEMessage** message) = 0;         // 10
  virtual HRESULT STDMETHODCALLTYPE GetNextMessage(IOEMessage** message) = 0;          // 11
  virtual HRESULT STDMETHODCALLTYPE GetMessage(LONG msgId, IOEMessage** message) = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE Rename(BSTR name) = 0;                             // 13
  virtual HRESULT STDMETHODCALLTYPE DeleteMessage(LONG msgId, LONG permanent) = 0;     // 14
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) = 0;                           // 15
  // Special folders: 1 inbox, 2 outbox, 3 sent items, 4 deleted items, 5 drafts; each answers 0 or 1.
  virtual HRESULT STDMETHODCALLTYPE IsKind1(LONG* result) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE IsKind2(LONG* result) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE IsKind3(LONG* result) = 0;  // 18
  virtual HRESULT STDMETHODCALLTYPE IsKind4(LONG* result) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE IsKind5(LONG* result) = 0;  // 20

 protected:
  ~IOEFolder() = default;
};

// One stored message and its MIME body parts (a part is named by a handle; 0 is none).
struct IOEMessage : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetID(LONG* msgId) = 0;                                           // 7
  virtual HRESULT STDMETHODCALLTYPE GetFolderID(LONG* folderId) = 0;                                  // 8
  virtual HRESULT STDMETHODCALLTYPE GetSubject(BSTR* subject) = 0;                                    // 9
  virtual HRESULT STDMETHODCALLTYPE GetNormalizedSubject(BSTR* subject) = 0;                          // 10
  virtual HRESULT STDMETHODCALLTYPE GetDisplayFrom(BSTR* from) = 0;                                   // 11
  virtual HRESULT STDMETHODCALLTYPE GetDisplayTo(BSTR* to) = 0;                                       // 12
  virtual HRESULT STDMETHODCALLTYPE GetState(LONG* state) = 0;                                        // 13
  virtual HRESULT STDMETHODCALLTYPE SetState(LONG state) = 0;                                         // 14
  virtual HRESULT STDMETHODCALLTYPE GetEmailFrom(BSTR* address) = 0;                                  // 15
  virtual HRESULT STDMETHODCALLTYPE GetEmailTo(BSTR* address) = 0;                                    // 16
  virtual HRESULT STDMETHODCALLTYPE GetSize(LONG* bytes) = 0;                                         // 17
  virtual HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) = 0;                                  // 18
  virtual HRESULT STDMETHODCALLTYPE SetPriority(LONG priority) = 0;                                   // 19
  virtual HRESULT STDMETHODCALLTYPE GetDate(BSTR* date) = 0;                                          // 20
  virtual HRESULT STDMETHODCALLTYPE GetAccountName(BSTR* account) = 0;                                // 21
  virtual HRESULT STDMETHODCALLTYPE HasAttachments(LONG* result) = 0;                                 // 22
  virtual HRESULT STDMETHODCALLTYPE GetBodyHandle(LONG bodyHandle, LONG location, LONG* result) = 0;  // 23
  virtual HRESULT STDMETHODCALLTYPE GetPlainBodyHandle(LONG* bodyHandle) = 0;                         // 24
  virtual HRESULT STDMETHODCALLTYPE GetHTMLBodyHandle(LONG* bodyHandle) = 0;                          // 25
  virtual HRESULT STDMETHODCALLTYPE IsMultipart(LONG bodyHandle, LONG* result) = 0;                   // 26
  virtual HRESULT STDMETHODCALLTYPE GetContentType(LONG bodyHandle, BSTR* contentType) = 0;           // 27
  virtual HRESULT STDMETHODCALLTYPE GetContentSubtype(LONG bodyHandle, BSTR* contentSubtype) = 0;     // 28
  virtual HRESULT STDMETHODCALLTYPE GetBodyText(LONG bodyHandle, BSTR* text) = 0;                     // 29
  virtual HRESULT STDMETHODCALLTYPE SetBodyText(LONG bodyHandle, BSTR text, BSTR contentType,
                                                BSTR contentSubtype, LONG* result) = 0;  // 30
  virtual HRESULT STDMETHODCALLTYPE GetHeaderProperty(LONG bodyHandle, LONG propId, BSTR* value,
                                                      LONG* success) = 0;                             // 31
  virtual HRESULT STDMETHODCALLTYPE SetHeaderProperty(LONG bodyHandle, LONG propId, BSTR value) = 0;  // 32
  virtual HRESULT STDMETHODCALLTYPE GetFilename(LONG bodyHandle, BSTR* fileName) = 0;                 // 33
  virtual HRESULT STDMETHODCALLTYPE IsAttachment(LONG bodyHandle, LONG* result) = 0;                  // 34
  virtual HRESULT STDMETHODCALLTYPE GetBodySize(LONG bodyHandle, LONG* bytes) = 0;                    // 35
  virtual HRESULT STDMETHODCALLTYPE InsertBody(LONG bodyHandle, LONG location, LONG* newHandle) = 0;  // 36
  virtual HRESULT STDMETHODCALLTYPE DeleteBody(LONG bodyHandle) = 0;                                  // 37
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;                                      // 38
  virtual HRESULT STDMETHODCALLTYPE SetMarkOn() = 0;                                                  // 39
  virtual HRESULT STDMETHODCALLTYPE SetMarkOff() = 0;                                                 // 40
  virtual HRESULT STDMETHODCALLTYPE IsMarked(LONG* result) = 0;                                       // 41
  virtual HRESULT STDMETHODCALLTYPE IsUnread(LONG* result) = 0;                                       // 42
  virtual HRESULT STDMETHODCALLTYPE MarkAsRead() = 0;                                                 // 43
  virtual HRESULT STDMETHODCALLTYPE MarkAsUnread() = 0;                                               // 44
  virtual HRESULT STDMETHODCALLTYPE MoveToFolder(LONG folderId, IOEMessage** moved) = 0;              // 45
  virtual HRESULT STDMETHODCALLTYPE GetCC(BSTR* cc) = 0;                                              // 46
  virtual HRESULT STDMETHODCALLTYPE GetReplyTo(BSTR* replyTo) = 0;                                    // 47
  virtual HRESULT STDMETHODCALLTYPE GetInternetMessageID(BSTR* messageId) = 0;                        // 48
  virtual HRESULT STDMETHODCALLTYPE GetReceivedDate(BSTR* date) = 0;                                  // 49
  virtual HRESULT STDMETHODCALLTYPE IsDownloaded(LONG* result) = 0;                                   // 50
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG permanent) = 0;                                       // 51
  virtual HRESULT STDMETHODCALLTYPE CloneToFolder(LONG folderId, IOEMessage** copy) = 0;              // 52
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;                                                     // 53

 protected:
  ~IOEMessage() = default;
};

// An open message window (read or compose). Its id is its window handle.
struct IOEMsgWnd : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetSubject(BSTR* subject) = 0;                         // 7
  virtual HRESULT STDMETHODCALLTYPE SetSubject(BSTR subject) = 0;                          // 8
  virtual HRESULT STDMETHODCALLTYPE GetTo(BSTR* to) = 0;                                   // 9
  virtual HRESULT STDMETHODCALLTYPE Send() = 0;                                            // 10
  virtual HRESULT STDMETHODCALLTYPE CancelSend() = 0;                                      // 11
  virtual HRESULT STDMETHODCALLTYPE SetTo(BSTR to) = 0;                                    // 12
  virtual HRESULT STDMETHODCALLTYPE GetCC(BSTR* cc) = 0;                                   // 13
  virtual HRESULT STDMETHODCALLTYPE SetCC(BSTR cc) = 0;                                    // 14
  virtual HRESULT STDMETHODCALLTYPE GetBody(BSTR* body) = 0;                               // 15
  virtual HRESULT STDMETHODCALLTYPE SetBody(BSTR* body) = 0;                               // 16
  virtual HRESULT STDMETHODCALLTYPE GetBodyLength(LONG* length) = 0;                       // 17
  virtual HRESULT STDMETHODCALLTYPE GetKind(LONG* kind) = 0;                               // 18
  virtual HRESULT STDMETHODCALLTYPE GetHTMLDocument(IDispatch** document) = 0;             // 19
  virtual HRESULT STDMETHODCALLTYPE SetHTMLBody(BSTR* html) = 0;                           // 20
  virtual HRESULT STDMETHODCALLTYPE GetWindowHandle(LONG* hwnd) = 0;                       // 21
  virtual HRESULT STDMETHODCALLTYPE GetMenuItem(LONG menuItemId, IOEMenuItem** item) = 0;  // 22
  virtual HRESULT STDMETHODCALLTYPE GetToolbar(LONG toolbarId, IOEToolbar** toolbar) = 0;  // 23

 protected:
  ~IOEMsgWnd() = default;
};

// A toolbar: the main window's standard one, a new one (ProgID "OEAPI.OEToolbar"), a message-window template
// or a message window's instance of a template.
struct IOEToolbar : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE SetVisible(LONG visible) = 0;  // 7
  // image and hotImage: bitmap handles for the button face, 0 for none.
  virtual HRESULT STDMETHODCALLTYPE CreateButton(BSTR caption, LONG image, LONG hotImage,
                                                 IOEButton** button) = 0;        // 8
  virtual HRESULT STDMETHODCALLTYPE CreateSeparator(IOEButton** separator) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE GetID(LONG* toolbarId) = 0;                  // 10
  virtual HRESULT STDMETHODCALLTYPE AttachToObject(LONG objectId) = 0;           // 11
  // result: 1 when the host took the size.
  virtual HRESULT STDMETHODCALLTYPE SetButtonSize(LONG width, LONG height, LONG* result) = 0;  // 12
  // flag 1: flat buttons that show their caption.
  virtual HRESULT STDMETHODCALLTYPE SetStyleFlag(LONG flag) = 0;                       // 13
  virtual HRESULT STDMETHODCALLTYPE SetTextBelow(LONG textBelow) = 0;                  // 14
  virtual HRESULT STDMETHODCALLTYPE GetButton(LONG buttonId, IOEButton** button) = 0;  // 15

 protected:
  ~IOEToolbar() = default;
};

// A toolbar button or separator, or an entry of a button's drop-down.
struct IOEButton : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Destroy() = 0;                     // 7
  virtual HRESULT STDMETHODCALLTYPE GetID(LONG* buttonId) = 0;         // 8
  virtual HRESULT STDMETHODCALLTYPE SetEnabled(LONG enabled) = 0;      // 9
  virtual HRESULT STDMETHODCALLTYPE SetVisible(LONG visible) = 0;      // 10
  virtual HRESULT STDMETHODCALLTYPE SetCaption(BSTR caption) = 0;      // 11
  virtual HRESULT STDMETHODCALLTYPE SetPopup(LONG popup) = 0;          // 12
  virtual HRESULT STDMETHODCALLTYPE SetCheckable(LONG checkable) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE SetChecked(LONG checked) = 0;      // 14
  virtual HRESULT STDMETHODCALLTYPE GetChecked(LONG* checked) = 0;     // 15
  virtual HRESULT STDMETHODCALLTYPE SetTooltip(BSTR tooltip) = 0;      // 16
  // picture: an IPictureDisp (bitmap picture) or nullptr for none. SetPicture sets the normal face,
  // SetPicture2 the face shown while the pointer is over the button.
  virtual HRESULT STDMETHODCALLTYPE SetPicture(IDispatch* picture) = 0;   // 17
  virtual HRESULT STDMETHODCALLTYPE SetPicture2(IDispatch* picture) = 0;  // 18
  virtual HRESULT STDMETHODCALLTYPE CreateSubButton(BSTR caption, LONG image, LONG hotImage,
                                                    IOEButton** button) = 0;        // 19
  virtual HRESULT STDMETHODCALLTYPE CreateSubSeparator(IOEButton** separator) = 0;  // 20

 protected:
  ~IOEButton() = default;
};

// A menu item or separator of a host menu or of an item's sub-menu.
struct IOEMenuItem : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetID(LONG* menuItemId) = 0;                          // 7
  virtual HRESULT STDMETHODCALLTYPE Destroy() = 0;                                        // 8
  virtual HRESULT STDMETHODCALLTYPE SetEnabled(LONG enabled) = 0;                         // 9
  virtual HRESULT STDMETHODCALLTYPE SetCheckable(LONG checkable) = 0;                     // 10
  virtual HRESULT STDMETHODCALLTYPE SetChecked(LONG checked) = 0;                         // 11
  virtual HRESULT STDMETHODCALLTYPE GetChecked(LONG* checked) = 0;                        // 12
  virtual HRESULT STDMETHODCALLTYPE SetVisible(LONG visible) = 0;                         // 13
  virtual HRESULT STDMETHODCALLTYPE SetCaption(BSTR caption) = 0;                         // 14
  virtual HRESULT STDMETHODCALLTYPE CreateSubItem(BSTR caption, IOEMenuItem** item) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE CreateSubSeparator(IOEMenuItem** separator) = 0;      // 16

 protected:
  ~IOEMenuItem() = default;
};

// A top-level menu of the main window or a message-window menu template. Positions are 0-based.
struct HostMenu : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE AddSeparator(IOEMenuItem** separator) = 0;                        // 7
  virtual HRESULT STDMETHODCALLTYPE AddItem(BSTR caption, IOEMenuItem** item) = 0;                    // 8
  virtual HRESULT STDMETHODCALLTYPE InsertItem(BSTR caption, LONG position, IOEMenuItem** item) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE InsertSeparator(LONG position, IOEMenuItem** separator) = 0;      // 10

 protected:
  ~HostMenu() = default;
};

// Event interfaces are dispatch-only: the host calls IDispatch::Invoke with the DISPIDs above.
struct IOEAPIObjEvents : IDispatch {
 protected:
  ~IOEAPIObjEvents() = default;
};
struct IOEFolderManagerEvents : IDispatch {
 protected:
  ~IOEFolderManagerEvents() = default;
};
struct IOEAPIInitEvents : IDispatch {
 protected:
  ~IOEAPIInitEvents() = default;
};
struct IOEMenuItemEvents : IDispatch {
 protected:
  ~IOEMenuItemEvents() = default;
};
struct IOEButtonEvents : IDispatch {
 protected:
  ~IOEButtonEvents() = default;
};

}  // namespace oeapi

// clang-format off
__CRT_UUID_DECL(oeapi::IOEAPIObj,        0x12BAF137, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
__CRT_UUID_DECL(oeapi::IOEFolderManager, 0x12BAF0C9, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4B)
__CRT_UUID_DECL(oeapi::IOEIdentity,      0x12BAF072, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4B)
__CRT_UUID_DECL(oeapi::IOEAPIInit,       0x12BAF051, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4B)
__CRT_UUID_DECL(oeapi::IOEMenuItem,      0x12BAF158, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
__CRT_UUID_DECL(oeapi::IOEButton,        0x12BAF144, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
__CRT_UUID_DECL(oeapi::IOEToolbar,       0x12BAF140, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
__CRT_UUID_DECL(oeapi::IOEMsgWnd,        0x12BAF15B, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
__CRT_UUID_DECL(oeapi::IOEFolder,        0x12BAF0A1, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4B)
__CRT_UUID_DECL(oeapi::IOEMessage,       0x12BAF0B5, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4B)
__CRT_UUID_DECL(oeapi::HostMenu,         0x3326873A, 0xAA8B, 0x4297, 0x98, 0x2B, 0x89, 0xB1, 0x4E, 0x18, 0xE2, 0x8A)
__CRT_UUID_DECL(oeapi::IOEAPIObjEvents,        0x12BAF139, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
__CRT_UUID_DECL(oeapi::IOEFolderManagerEvents, 0x12BAF091, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4B)
__CRT_UUID_DECL(oeapi::IOEAPIInitEvents,       0x12BAF050, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4B)
__CRT_UUID_DECL(oeapi::IOEMenuItemEvents,      0x12BAF157, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
__CRT_UUID_DECL(oeapi::IOEButtonEvents,        0x12BAF156, 0x264C, 0x464B, 0x9D, 0x58, 0xC8, 0x3B, 0x37, 0x81, 0xDD, 0x4C)
// clang-format on
