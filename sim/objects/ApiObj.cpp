// OEAPI's init object, identity object and the plug-in's main object.
#include <algorithm>

#include "State.h"
#include "sim/Text.h"

namespace sim {

// Implements the COM objects through which a plug-in starts, asks for the identity and drives the
// main window. A typical method clears its out-parameter, then hands RunOp a journal line and a
// lambda that reads or changes the SimulatorState reached through the shared link. Menus, toolbars
// and items are handed out as new references that carry ids, while their data stays in the state.
// Changes of folder or selection are made at once and their events are posted afterwards. The main
// object itself keeps its object id and two cursors, one for walking the windows and one for the
// selected messages.
Journal& JournalOf(SimulatorState& state) {
  return state.journal();
}

// Counts the operation first, so a failure that comes from the count wins over an operation set to
// answer nothing. S_FALSE marks the latter and S_OK means that no fault applies.
HRESULT InjectedFault(SimulatorState& state, const char* operation) {
  Faults& faults = state.faults();
  if (auto failure = faults.CountOperation()) return *failure;
  // Every OEAPI call comes here: its name is measured only when some operation answers nothing.
  return faults.SomeAnswerNothing() && faults.AnswersNothing(operation) ? S_FALSE : S_OK;
}

// --- IOEAPIInit --------------------------------------------------------------------------------------------

InitObj::InitObj(LinkPtr link) : link_(std::move(link)) {
  AddConnectionPoint(oeapi::DIID_IOEAPIInitEvents);
  // The link may have no state, and then the object registers nowhere. The destructor tests the
  // state afresh instead of relying on what held here.
  if (link_->state) link_->state->AddLive(this);
}

InitObj::~InitObj() {
  // Pairs with AddLive in the constructor: the state was given a bare `this`, which must not stay
  // there once the object is gone.
  if (SimulatorState* s = link_->state) s->RemoveLive(this);
}

// Fires an event without arguments; if the connection point isn't found, nothing happens.
void InitObj::Fire(DISPID dispid) {
  if (auto* point = Point(oeapi::DIID_IOEAPIInitEvents)) point->Fire(dispid);
}

// --- IOEIdentity -------------------------------------------------------------------------------------------

HRESULT IdentityObj::GetCurrentIdentityID(BSTR* identityId) {
  // The out-pointer is tested before RunOp, so a null one ends the call before its journal line is
  // even built. The other getters keep this order.
  if (!ClearOut(identityId)) return E_POINTER;
  return RunOp(link_, Line("IOEIdentity.GetCurrentIdentityID"), [&](SimulatorState& s) {
    *identityId = NewBstr(s.simulator().Options().identityId);
    return S_OK;
  });
}

// --- IOEAPIObj ---------------------------------------------------------------------------------------------

ApiObj::ApiObj(LinkPtr link)
    : link_(std::move(link)), objectId_(link_->state ? link_->state->NewObjectId() : 0) {
  // By now objectId_ holds a new id from the state, or 0 without one. It goes along with the menus
  // and toolbars handed out below, and ReleaseToolbars and ReleaseMenus select by it.
  AddConnectionPoint(oeapi::DIID_IOEAPIObjEvents);
  if (link_->state) link_->state->AddLive(this);
}

ApiObj::~ApiObj() {
  if (SimulatorState* s = link_->state) s->RemoveLive(this);
}

HRESULT ApiObj::GetObjectID(LONG* objectId) {
  if (!ClearOut(objectId)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetObjectID"), [&](SimulatorState&) {
    *objectId = objectId_;
    return S_OK;
  });
}

HRESULT ApiObj::GetMenu(LONG menuIndex, oeapi::HostMenu** menu) {
  if (!ClearOut(menu)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetMenu", menuIndex), [&](SimulatorState& s) {
    // An index out of range is no error: the call answers S_OK and the out-pointer stays as
    // ClearOut left it, so callers must test the pointer too. With five menus, 0 to 4 are valid.
    if (menuIndex < 0 || menuIndex >= static_cast<LONG>(s.Menus(kMainMenus).size())) return S_OK;
    *menu = qp::com::Make<HostMenuObj>(link_, kMainMenus, menuIndex, objectId_).detach();
    return S_OK;
  });
}

HRESULT ApiObj::GetMsgWnd(LONG msgWndId, oeapi::IOEMsgWnd** msgWnd) {
  if (!ClearOut(msgWnd)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetMsgWnd", msgWndId), [&](SimulatorState& s) {
    *msgWnd = s.WindowObject(msgWndId).detach();
    return S_OK;
  });
}

HRESULT ApiObj::GetStandardToolbar(oeapi::IOEToolbar** toolbar) {
  if (!ClearOut(toolbar)) return E_POINTER;
  // detach passes the new object's reference to the caller, who must release it.
  return RunOp(link_, Line("IOEAPIObj.GetStandardToolbar"), [&](SimulatorState& s) {
    *toolbar = qp::com::Make<ToolbarObj>(link_, s.Standard().main, objectId_, 0).detach();
    return S_OK;
  });
}

HRESULT ApiObj::GetMainWindowHandle(LONG* hwnd) {
  if (!ClearOut(hwnd)) return E_POINTER;
  // The interface carries the handle as a LONG. Window handles have 32 significant bits even in
  // 64-bit Windows, so the narrowing loses nothing.
  return RunOp(link_, Line("IOEAPIObj.GetMainWindowHandle"), [&](SimulatorState& s) {
    *hwnd = static_cast<LONG>(reinterpret_cast<std::intptr_t>(s.simulator().MainWindow()));
    return S_OK;
  });
}

HRESULT ApiObj::GetCurrentFolderID(LONG* folderId) {
  if (!ClearOut(folderId)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetCurrentFolderID"), [&](SimulatorState& s) {
    *folderId = s.CurrentFolder();
    return S_OK;
  });
}

HRESULT ApiObj::SetCurrentFolder(LONG folderId) {
  return RunOp(link_, Line("IOEAPIObj.SetCurrentFolder", folderId), [&](SimulatorState& s) {
    // An unknown folder is refused before the state changes, so no event is posted for it.
    if (!s.store().FindFolder(folderId)) return E_INVALIDARG;
    s.SetCurrentFolder(folderId, false);
    // Posted once the folder is set, so a handler that asks for the current folder gets the new
    // one. The lambda copies folderId, which would dangle as a reference after this call returns,
    // and refers to the state, which must outlive the posted work.
    s.Post([&s, folderId] {
      s.FireMain(oeapi::dispids::OEAPIObj::OnFolderSelectionChanged, "OnFolderSelectionChanged", {folderId});
    });
    return S_OK;
  });
}

HRESULT ApiObj::CreateMsgWndToolbar(LONG wndTypes, oeapi::IOEToolbar** toolbar) {
  if (!ClearOut(toolbar)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.CreateMsgWndToolbar", wndTypes), [&](SimulatorState& s) {
    // 1 is read, 2 is compose and 3 is both, as the table in GetMsgWndStandardToolbar shows. Other
    // values create nothing and still answer S_OK.
    if (wndTypes < 1 || wndTypes > 3) return S_OK;
    const long id = s.AddToolbar(ToolbarData::Place::MsgWndTemplate, wndTypes, objectId_);
    *toolbar = qp::com::Make<ToolbarObj>(link_, id, objectId_, 0).detach();
    return S_OK;
  });
}

HRESULT ApiObj::GetMsgWndStandardToolbar(LONG wndTypes, oeapi::IOEToolbar** toolbar) {
  if (!ClearOut(toolbar)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetMsgWndStandardToolbar", wndTypes), [&](SimulatorState& s) {
    // Entry 0 is a filler that lets wndTypes serve as the index; the range check below must stay
    // ahead of the lookup.
    const long ids[] = {0, s.Standard().read, s.Standard().compose, s.Standard().both};
    if (wndTypes < 1 || wndTypes > 3) return S_OK;
    *toolbar = qp::com::Make<ToolbarObj>(link_, ids[wndTypes], objectId_, 0).detach();
    return S_OK;
  });
}

HRESULT ApiObj::GetMsgWndMenu(LONG wndType, LONG menuIndex, oeapi::HostMenu** menu) {
  if (!ClearOut(menu)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetMsgWndMenu", wndType, menuIndex), [&](SimulatorState& s) {
    // The window type is turned into a kind and the kind into a menu set, and menuIndex is checked
    // against that set. A type without a kind answers S_OK with no menu.
    const auto kind = MsgWndKindOf(wndType);
    if (!kind) return S_OK;
    const int set = MenuSetOf(*kind);
    if (menuIndex < 0 || menuIndex >= static_cast<LONG>(s.Menus(set).size())) return S_OK;
    *menu = qp::com::Make<HostMenuObj>(link_, set, menuIndex, objectId_).detach();
    return S_OK;
  });
}

HRESULT ApiObj::GetMenuCount(LONG* count) {
  if (!ClearOut(count)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetMenuCount"), [&](SimulatorState& s) {
    *count = static_cast<LONG>(s.Menus(kMainMenus).size());
    return S_OK;
  });
}

HRESULT ApiObj::GetMsgWndMenuCount(LONG wndType, LONG* count) {
  if (!ClearOut(count)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetMsgWndMenuCount", wndType), [&](SimulatorState& s) {
    // An unknown window type leaves the count as ClearOut set it.
    if (const auto kind = MsgWndKindOf(wndType)) *count = static_cast<LONG>(s.Menus(MenuSetOf(*kind)).size());
    return S_OK;
  });
}

HRESULT ApiObj::GetToolbar(LONG toolbarId, oeapi::IOEToolbar** toolbar) {
  if (!ClearOut(toolbar)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetToolbar", toolbarId), [&](SimulatorState& s) {
    // The id is checked here, but the new object looks the toolbar up again on each call, since
    // the toolbar may be gone by then. The closing 0 stands for the template, not a window's
    // instance.
    if (s.Toolbar(toolbarId)) *toolbar = qp::com::Make<ToolbarObj>(link_, toolbarId, objectId_, 0).detach();
    return S_OK;
  });
}

HRESULT ApiObj::GetMenuItem(LONG menuItemId, oeapi::IOEMenuItem** item) {
  if (!ClearOut(item)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetMenuItem", menuItemId), [&](SimulatorState& s) {
    *item = s.ItemObject(menuItemId, 0).detach();
    return S_OK;
  });
}

HRESULT ApiObj::ReleaseToolbars() {
  return RunOp(link_, Line("IOEAPIObj.ReleaseToolbars"), [&](SimulatorState& s) {
    s.ReleaseToolbarsOf(objectId_);
    return S_OK;
  });
}

HRESULT ApiObj::SendStoredMessage(LONG folderId, LONG msgId) {
  return RunOp(link_, Line("IOEAPIObj.SendStoredMessage", folderId, msgId), [&](SimulatorState& s) {
    s.SendStored(folderId, msgId);
    return S_OK;
  });
}

HRESULT ApiObj::GetFirstMsgWndID(LONG* msgWndId) {
  if (!ClearOut(msgWndId)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetFirstMsgWndID"), [&](SimulatorState& s) {
    // Restarts the walk that GetNextMsgWndID continues. With windows 7 and 9 open, this call gives
    // 7, the next gives 9 and later ones -1.
    windowCursor_ = 0;
    *msgWndId = s.WindowOrder().empty() ? -1 : s.WindowOrder()[windowCursor_++];
    return S_OK;
  });
}

HRESULT ApiObj::GetNextMsgWndID(LONG* msgWndId) {
  if (!ClearOut(msgWndId)) return E_POINTER;
  // The cursor is an index into the window order as it stands at this call, not into a copy made
  // at the start. At the end it stops moving, so -1 repeats.
  return RunOp(link_, Line("IOEAPIObj.GetNextMsgWndID"), [&](SimulatorState& s) {
    *msgWndId = windowCursor_ < s.WindowOrder().size() ? s.WindowOrder()[windowCursor_++] : -1;
    return S_OK;
  });
}

HRESULT ApiObj::ReleaseMenus() {
  return RunOp(link_, Line("IOEAPIObj.ReleaseMenus"), [&](SimulatorState& s) {
    s.ReleaseMenusOf(objectId_);
    return S_OK;
  });
}

HRESULT ApiObj::ComposeMessage() {
  return RunOp(link_, Line("IOEAPIObj.ComposeMessage"), [&](SimulatorState& s) {
    // 0 stands where OpenMessage passes a stored message's id.
    s.OpenWindow(MsgWndKind::Compose, 0);
    return S_OK;
  });
}

HRESULT ApiObj::GetCurrentMessageID(LONG* msgId) {
  if (!ClearOut(msgId)) return E_POINTER;
  // The first selected message counts as the current one; -1 means that none is selected.
  return RunOp(link_, Line("IOEAPIObj.GetCurrentMessageID"), [&](SimulatorState& s) {
    *msgId = s.Selection().empty() ? -1 : s.Selection().front();
    return S_OK;
  });
}

HRESULT ApiObj::GetSelectedMessageCount(LONG* count) {
  if (!ClearOut(count)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetSelectedMessageCount"), [&](SimulatorState& s) {
    *count = static_cast<LONG>(s.Selection().size());
    return S_OK;
  });
}

HRESULT ApiObj::IsMessageSelected(LONG msgId, LONG* selected) {
  if (!ClearOut(selected)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.IsMessageSelected", msgId), [&](SimulatorState& s) {
    *selected = std::find(s.Selection().begin(), s.Selection().end(), msgId) != s.Selection().end() ? 1 : 0;
    return S_OK;
  });
}

HRESULT ApiObj::GetFirstSelectedMessageID(LONG* msgId) {
  if (!ClearOut(msgId)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetFirstSelectedMessageID"), [&](SimulatorState& s) {
    // This cursor is separate from the one for windows, so the two walks can be interleaved.
    selectionCursor_ = 0;
    *msgId = s.Selection().empty() ? -1 : s.Selection()[selectionCursor_++];
    return S_OK;
  });
}

HRESULT ApiObj::GetNextSelectedMessageID(LONG* msgId) {
  if (!ClearOut(msgId)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetNextSelectedMessageID"), [&](SimulatorState& s) {
    *msgId = selectionCursor_ < s.Selection().size() ? s.Selection()[selectionCursor_++] : -1;
    return S_OK;
  });
}

HRESULT ApiObj::AddSelectedMessage(LONG msgId) {
  return RunOp(link_, Line("IOEAPIObj.AddSelectedMessage", msgId), [&](SimulatorState& s) {
    // The selection is copied, extended and set as a whole: 4 and 8 become 4, 8 and 9. The id is
    // not looked up in the store or compared with those already there.
    std::vector<int> ids = s.Selection();
    ids.push_back(msgId);
    s.SetSelection(ids, false);
    s.Post([&s] {
      s.FireMain(oeapi::dispids::OEAPIObj::OnMessageSelectionChanged, "OnMessageSelectionChanged", {});
    });
    return S_OK;
  });
}

HRESULT ApiObj::SetSelectedMessage(LONG msgId) {
  return RunOp(link_, Line("IOEAPIObj.SetSelectedMessage", msgId), [&](SimulatorState& s) {
    // -1 clears the selection, matching the -1 that the getters return when nothing is selected.
    s.SetSelection(msgId == -1 ? std::vector<int>{} : std::vector<int>{msgId}, false);
    s.Post([&s] {
      s.FireMain(oeapi::dispids::OEAPIObj::OnMessageSelectionChanged, "OnMessageSelectionChanged", {});
    });
    return S_OK;
  });
}

HRESULT ApiObj::OpenMessage(LONG folderId, LONG msgId) {
  return RunOp(link_, Line("IOEAPIObj.OpenMessage", folderId, msgId), [&](SimulatorState& s) {
    const StoredMessage m = s.store().FindMessage(msgId);
    // A message in another folder is refused just like an unknown id. The null test must come
    // first, as the second test reads through m.
    if (!m || m->FolderId() != folderId) return E_INVALIDARG;
    s.OpenWindow(WindowKindFor(*m), msgId);
    return S_OK;
  });
}

HRESULT ApiObj::GetVersion(BSTR* version) {
  if (!ClearOut(version)) return E_POINTER;
  return RunOp(link_, Line("IOEAPIObj.GetVersion"), [&](SimulatorState&) {
    *version = NewBstr(u"3.0.0.0");
    return S_OK;
  });
}

HRESULT ApiObj::GetHostKind(LONG* hostKind) {
  if (!ClearOut(hostKind)) return E_POINTER;
  // 2 stands for winmail.exe; any other process name gives 1.
  return RunOp(link_, Line("IOEAPIObj.GetHostKind"), [&](SimulatorState& s) {
    *hostKind = s.simulator().Options().processName == "winmail.exe" ? 2 : 1;
    return S_OK;
  });
}

HRESULT ApiObj::OpenSelectedMessage() {
  return RunOp(link_, Line("IOEAPIObj.OpenSelectedMessage"), [&](SimulatorState& s) {
    s.OpenSelected();
    return S_OK;
  });
}

}  // namespace sim
