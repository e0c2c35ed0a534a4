// OEAPI's folder manager and folder objects.
#include <algorithm>

#include "State.h"

namespace sim {
namespace {

// Exposes the store's folder tree through a manager object and folder objects. A folder object
// works from a folder id, not from folder data, so its methods look the folder up again on each
// call and notice when it has gone. Methods with an out parameter clear it first and refuse null,
// then do their work inside RunOp, which supplies the simulator state. Enumeration keeps a cursor
// in the object, so a GetFirst call must come before its GetNext calls. The end of a list is S_OK
// with a null result, not an error.
oeapi::IOEFolder* NewFolder(const LinkPtr& link, SimulatorState& s, int folderId) {
  if (!s.store().FindFolder(folderId)) return nullptr;
  return qp::com::Make<FolderObj>(link, folderId).detach();
}

}  // namespace

// --- IOEFolderManager --------------------------------------------------------------------------------------

FolderManagerObj::FolderManagerObj(LinkPtr link) : link_(std::move(link)) {
  AddConnectionPoint(oeapi::DIID_IOEFolderManagerEvents);
  // The state keeps a list of live managers, so the destructor has to take this one off again.
  if (link_->state) link_->state->AddLive(this);
}

// The link can outlast the state; its pointer is then null and there is no list to leave.
FolderManagerObj::~FolderManagerObj() {
  if (SimulatorState* s = link_->state) s->RemoveLive(this);
}

HRESULT FolderManagerObj::GetFirstFolder(oeapi::IOEFolder** folder) {
  if (!ClearOut(folder)) return E_POINTER;
  return RunOp(link_, Line("IOEFolderManager.GetFirstFolder"), [&](SimulatorState& s) {
    const auto& order = s.store().FolderOrder();  // cursor 0 is the root, which is not listed
    cursor_ = 1;
    // With the order {root, A, B}, this returns A and leaves the cursor at 2. GetNextFolder then
    // returns B, and after that null.
    if (cursor_ < order.size()) *folder = NewFolder(link_, s, order[cursor_++]);
    return S_OK;
  });
}

HRESULT FolderManagerObj::GetNextFolder(oeapi::IOEFolder** folder) {
  if (!ClearOut(folder)) return E_POINTER;
  return RunOp(link_, Line("IOEFolderManager.GetNextFolder"), [&](SimulatorState& s) {
    const auto& order = s.store().FolderOrder();
    // The lower bound keeps the root at index 0 from being handed out when the cursor has not been
    // set by GetFirstFolder.
    if (cursor_ >= 1 && cursor_ < order.size()) *folder = NewFolder(link_, s, order[cursor_++]);
    return S_OK;
  });
}

HRESULT FolderManagerObj::GetInboxFolder(oeapi::IOEFolder** folder) {
  if (!ClearOut(folder)) return E_POINTER;
  return RunOp(link_, Line("IOEFolderManager.GetInboxFolder"), [&](SimulatorState& s) {
    // A store without an inbox gives a null folder and S_OK.
    if (const Folder* inbox = s.store().FindByKind(FolderKind::Inbox))
      *folder = NewFolder(link_, s, inbox->id);
    return S_OK;
  });
}

HRESULT FolderManagerObj::CreateFolder(LONG parentId, BSTR name, oeapi::IOEFolder** folder) {
  if (!ClearOut(folder)) return E_POINTER;
  return RunOp(link_, Line("IOEFolderManager.CreateFolder", parentId, name), [&](SimulatorState& s) {
    const std::u16string text = qp::com::ToU16(name);
    // Both checks come before the store is touched, so a bad parent or an empty name creates
    // nothing.
    if (!s.store().FindFolder(parentId) || text.empty()) return E_INVALIDARG;
    *folder = NewFolder(link_, s, s.store().CreateFolder(parentId, text));
    return S_OK;
  });
}

HRESULT FolderManagerObj::DeleteFolder(LONG folderId) {
  return RunOp(link_, Line("IOEFolderManager.DeleteFolder", folderId), [&](SimulatorState& s) {
    // The root is refused because the rest of the tree hangs from it.
    if (!s.store().FindFolder(folderId) || folderId == Store::kRootId) return E_INVALIDARG;
    s.store().DeleteFolder(folderId);
    return S_OK;
  });
}

HRESULT FolderManagerObj::MoveFolder(LONG folderId, LONG newParentId) {
  return RunOp(link_, Line("IOEFolderManager.MoveFolder", folderId, newParentId), [&](SimulatorState& s) {
    // The store judges whether the move is possible and reports a refusal by throwing. Only
    // StoreError becomes E_INVALIDARG here.
    try {
      s.store().MoveFolder(folderId, newParentId);
    } catch (const StoreError&) {
      return E_INVALIDARG;
    }
    return S_OK;
  });
}

HRESULT FolderManagerObj::GetFolder(LONG folderId, oeapi::IOEFolder** folder) {
  if (!ClearOut(folder)) return E_POINTER;
  // An unknown id is not an error: NewFolder returns null and the call still succeeds.
  return RunOp(link_, Line("IOEFolderManager.GetFolder", folderId), [&](SimulatorState& s) {
    *folder = NewFolder(link_, s, folderId);
    return S_OK;
  });
}

HRESULT FolderManagerObj::GetRootFolder(oeapi::IOEFolder** folder) {
  if (!ClearOut(folder)) return E_POINTER;
  return RunOp(link_, Line("IOEFolderManager.GetRootFolder"), [&](SimulatorState& s) {
    *folder = NewFolder(link_, s, Store::kRootId);
    return S_OK;
  });
}

// --- IOEFolder ---------------------------------------------------------------------------------------------

HRESULT FolderObj::GetID(LONG* folderId) {
  if (!ClearOut(folderId)) return E_POINTER;
  return RunOp(link_, Line("IOEFolder.GetID"), [&](SimulatorState& s) {
    // The id is known without the store, but it is given out only while the folder still exists.
    if (!s.store().FindFolder(folderId_)) return E_FAIL;
    *folderId = folderId_;
    return S_OK;
  });
}

HRESULT FolderObj::GetFirstChild(oeapi::IOEFolder** child) {
  if (!ClearOut(child)) return E_POINTER;
  return RunOp(link_, Line("IOEFolder.GetFirstChild"), [&](SimulatorState& s) {
    const Folder* f = s.store().FindFolder(folderId_);
    if (!f) return E_FAIL;
    // Child lists hold no root entry, so this cursor starts at 0 where the manager's starts at 1.
    childCursor_ = 0;
    if (childCursor_ < f->children.size()) *child = NewFolder(link_, s, f->children[childCursor_++]);
    return S_OK;
  });
}

HRESULT FolderObj::GetNextChild(oeapi::IOEFolder** child) {
  if (!ClearOut(child)) return E_POINTER;
  return RunOp(link_, Line("IOEFolder.GetNextChild"), [&](SimulatorState& s) {
    const Folder* f = s.store().FindFolder(folderId_);
    if (!f) return E_FAIL;
    // A cursor of 0 means no first child was handed out. With children {7, 9}, GetFirstChild
    // returns 7 and sets 1, this returns 9 and sets 2, and the next call returns null. With no
    // children the cursor stays 0.
    if (childCursor_ > 0 && childCursor_ < f->children.size())
      *child = NewFolder(link_, s, f->children[childCursor_++]);
    return S_OK;
  });
}

HRESULT FolderObj::GetFirstMessage(oeapi::IOEMessage** message) {
  if (!ClearOut(message)) return E_POINTER;
  return RunOp(link_, Line("IOEFolder.GetFirstMessage"), [&](SimulatorState& s) {
    const Folder* f = s.store().FindFolder(folderId_);
    if (!f) return E_FAIL;
    // Messages have a cursor of their own, so walking them does not disturb a walk over the child
    // folders.
    messageCursor_ = 0;
    if (messageCursor_ < f->messages.size())
      *message = qp::com::Make<MessageObj>(link_, f->messages[messageCursor_++]).detach();
    return S_OK;
  });
}

HRESULT FolderObj::GetNextMessage(oeapi::IOEMessage** message) {
  if (!ClearOut(message)) return E_POINTER;
  return RunOp(link_, Line("IOEFolder.GetNextMessage"), [&](SimulatorState& s) {
    const Folder* f = s.store().FindFolder(folderId_);
    if (!f) return E_FAIL;
    if (messageCursor_ > 0 && messageCursor_ < f->messages.size())
      *message = qp::com::Make<MessageObj>(link_, f->messages[messageCursor_++]).detach();
    return S_OK;
  });
}

HRESULT FolderObj::GetMessage(LONG msgId, oeapi::IOEMessage** message) {
  if (!ClearOut(message)) return E_POINTER;
  return RunOp(link_, Line("IOEFolder.GetMessage", msgId), [&](SimulatorState& s) {
    const StoredMessage m = s.store().FindMessage(msgId);
    // A message that exists in another folder counts as not found here: the result is null with
    // S_OK.
    if (m && m->FolderId() == folderId_) *message = qp::com::Make<MessageObj>(link_, msgId).detach();
    return S_OK;
  });
}

HRESULT FolderObj::Rename(BSTR name) {
  return RunOp(link_, Line("IOEFolder.Rename", name), [&](SimulatorState& s) {
    const std::u16string text = qp::com::ToU16(name);
    // A missing folder, the root and an empty name all give the same error, before the store is
    // changed.
    if (!s.store().FindFolder(folderId_) || folderId_ == Store::kRootId || text.empty()) return E_INVALIDARG;
    s.store().RenameFolder(folderId_, text);
    return S_OK;
  });
}

HRESULT FolderObj::DeleteMessage(LONG msgId, LONG permanent) {
  return RunOp(link_, Line("IOEFolder.DeleteMessage", msgId, permanent), [&](SimulatorState& s) {
    const StoredMessage m = s.store().FindMessage(msgId);
    // Unlike GetMessage, a message outside this folder is an error. After a delete that moved the
    // message to Deleted Items, repeating the call on the old folder therefore fails.
    if (!m || m->FolderId() != folderId_) return E_INVALIDARG;
    DeleteStoredMessage(s, msgId, permanent != 0);
    s.PluginChanged("plug-in deleted message #" + std::to_string(msgId));
    return S_OK;
  });
}

HRESULT FolderObj::GetName(BSTR* name) {
  if (!ClearOut(name)) return E_POINTER;
  return RunOp(link_, Line("IOEFolder.GetName"), [&](SimulatorState& s) {
    const Folder* f = s.store().FindFolder(folderId_);
    if (!f) return E_FAIL;
    *name = NewBstr(f->name);
    return S_OK;
  });
}

// The shared body of IsKind1 to IsKind5. It compares the numeric value of FolderKind with the
// given number, so renumbering that enum changes what these methods answer. The operation text
// only names the call passed to RunOp.
HRESULT FolderObj::IsKind(const char* operation, int kind, LONG* result) noexcept {
  if (!ClearOut(result)) return E_POINTER;
  return RunOp(link_, Line(operation), [&](SimulatorState& s) {
    const Folder* f = s.store().FindFolder(folderId_);
    if (!f) return E_FAIL;
    *result = static_cast<int>(f->kind) == kind ? 1 : 0;
    return S_OK;
  });
}

HRESULT FolderObj::IsKind1(LONG* result) {
  return IsKind("IOEFolder.IsKind1", 1, result);
}
HRESULT FolderObj::IsKind2(LONG* result) {
  return IsKind("IOEFolder.IsKind2", 2, result);
}
HRESULT FolderObj::IsKind3(LONG* result) {
  return IsKind("IOEFolder.IsKind3", 3, result);
}
HRESULT FolderObj::IsKind4(LONG* result) {
  return IsKind("IOEFolder.IsKind4", 4, result);
}
HRESULT FolderObj::IsKind5(LONG* result) {
  return IsKind("IOEFolder.IsKind5", 5, result);
}

// A message already in Deleted Items, or one deleted for good, leaves the store.
void DeleteStoredMessage(SimulatorState& s, int msgId, bool permanent) {
  const StoredMessage m = s.store().FindMessage(msgId);
  // An unknown id is ignored; callers that must report it check first.
  if (!m) return;
  const Folder* deleted = s.store().FindByKind(FolderKind::DeletedItems);
  // Deleting an inbox message without the permanent flag moves it; deleting it again from Deleted
  // Items removes it. If the store has no Deleted Items folder, the first delete already removes
  // it.
  if (!permanent && deleted && m->FolderId() != deleted->id)
    s.store().MoveMessage(msgId, deleted->id);
  else
    s.store().RemoveMessage(msgId);
}

}  // namespace sim
