// The message store: folder tree, messages, MIME part navigation and the changes it reports.
#include "sim/Store.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Packing.h"

#include "sim/Text.h"

namespace sim {

// Handles are given out in increasing order and parts stay in that order, so a handle is found by its
// position when no part was deleted before it, and by binary search otherwise.
MimePart* Message::Part(int handle) {
  // Handle 3 is first looked for at parts[2]. If part 2 was deleted, parts[2] holds handle 4 and
  // the binary search takes over. A handle of 0 or less wraps to a huge index here, so the next
  // line tests the sign before it trusts the position.
  const auto at = static_cast<std::size_t>(handle) - 1;
  if (handle > 0 && at < parts.size() && parts[at].handle == handle) return &parts[at];
  auto it = std::lower_bound(parts.begin(), parts.end(), handle,
                             [](const MimePart& p, int h) { return p.handle < h; });
  return it != parts.end() && it->handle == handle ? &*it : nullptr;
}

// The non-const overload changes nothing itself, so the cast only lets both share one search.
const MimePart* Message::Part(int handle) const {
  return const_cast<Message*>(this)->Part(handle);
}

// A missing header and an empty one both read as empty text. Unlike StoredMessage, this does not
// derive a normalized subject from the subject.
std::u16string Message::Header(int property) const {
  auto it = headers.find(property);
  return it == headers.end() ? std::u16string() : it->second;
}

// Location 0 is the root whatever the handle, 1 the parent, 2 the first child, 3 the last child, 4
// the next sibling and 5 the previous one. The answer 0 means there is no such part, and
// StoredMessage::Navigate uses the same codes.
int Message::Navigate(int handle, int location) const {
  if (location == 0) return RootHandle();
  const MimePart* part = Part(handle);
  if (!part) return 0;
  switch (location) {
    case 1:
      return part->parent;
    case 2:
      return part->children.empty() ? 0 : part->children.front();
    case 3:
      return part->children.empty() ? 0 : part->children.back();
    case 4:
    case 5: {
      // Siblings are found through the parent's child list. AddPart gives the root parent 0, a
      // handle it never hands out, so a root built that way has no siblings.
      const MimePart* parent = Part(part->parent);
      if (!parent) return 0;
      auto it = std::find(parent->children.begin(), parent->children.end(), handle);
      if (it == parent->children.end()) return 0;
      if (location == 4) return (it + 1 == parent->children.end()) ? 0 : *(it + 1);
      return it == parent->children.begin() ? 0 : *(it - 1);
    }
    default:
      return 0;
  }
}

int Message::FindTextPart(const std::string& subtype) const {
  // Depth first from the root, in child order.
  std::vector<int> pending{RootHandle()};
  // The vector serves as a stack in place of recursion. A handle that no longer names a part is
  // passed over.
  while (!pending.empty()) {
    const int handle = pending.back();
    pending.pop_back();
    const MimePart* part = Part(handle);
    if (!part) continue;
    if (!part->Multipart() && part->contentType == "text" && part->contentSubtype == subtype &&
        !part->Attachment())
      return handle;
    // Children go in reversed so that the first one is on top. For children 2 and 3, part 2 and
    // everything under it is tried before part 3.
    pending.insert(pending.end(), part->children.rbegin(), part->children.rend());
  }
  return 0;
}

// Counts the part itself: the root is at depth 1, its children at 2, and an unknown handle gives
// 0. The walk relies on parent links that end at 0.
int Message::Depth(int handle) const {
  int depth = 0;
  for (const MimePart* p = Part(handle); p; p = p->parent ? Part(p->parent) : nullptr) ++depth;
  return depth;
}

int Message::AddPart(int parentHandle, MimePart part) {
  // One past the last handle, not the number of parts plus one: after parts 1, 2 and 4 the new
  // part is 5. This keeps the list sorted, which the binary search in Part needs.
  const int next = parts.empty() ? 1 : parts.back().handle + 1;
  part.handle = next;
  part.parent = parts.empty() ? 0 : parentHandle;
  // Child handles that came with the part belong to another message's numbering. Children are
  // linked only by their own AddPart calls.
  part.children.clear();
  if (!parts.empty()) {
    MimePart* parent = Part(parentHandle);
    if (!parent) throw StoreError("no body part " + std::to_string(parentHandle));
    // The check comes before any change to the message, so a refused part leaves it as it was.
    if (Depth(parentHandle) >= kMaxPartDepth)
      throw StoreError("body parts nested too deep (more than " + std::to_string(kMaxPartDepth) + " levels)");
    // The parent must be linked before the push_back below, which can move the parts and leave
    // this pointer dangling.
    parent->children.push_back(next);
  }
  parts.push_back(std::move(part));
  return next;
}

// Strips leading spaces and reply or forward prefixes until none is left, ignoring ASCII case:
// "Re: FW: Hello" becomes "Hello", and "Re:" alone becomes empty. Trailing spaces stay.
std::u16string NormalizeSubject(std::u16string_view subject) {
  std::u16string_view s = subject;
  for (;;) {
    while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
    bool stripped = false;
    for (std::u16string_view prefix : {u"re:", u"fw:", u"fwd:", u"aw:", u"wg:"}) {
      if (s.size() >= prefix.size() &&
          std::equal(prefix.begin(), prefix.end(), s.begin(),
                     [&](char16_t a, char16_t b) { return a == AsciiLower(b); })) {
        s.remove_prefix(prefix.size());
        stripped = true;
        break;
      }
    }
    if (!stripped) break;
  }
  return std::u16string(s);
}

// The root's parent of -1 names no folder, which is what ends upward walks such as IsBelow.
Store::Store() {
  Folder root;
  root.id = kRootId;
  root.parent = -1;
  root.name = u"Local Folders";
  folders_.emplace(kRootId, std::move(root));
}

Folder* Store::FindFolder(int id) {
  auto it = folders_.find(id);
  return it == folders_.end() ? nullptr : &it->second;
}

const Folder* Store::FindFolder(int id) const {
  return const_cast<Store*>(this)->FindFolder(id);
}

// A 0 in kindFolder_ means that no folder has this kind. FolderKind::None stands for the root
// here, though ordinary folders carry it too.
const Folder* Store::FindByKind(FolderKind kind) const {
  if (kind == FolderKind::None) return &Root();
  const int id = kindFolder_[static_cast<std::size_t>(kind)];
  return id ? FindFolder(id) : nullptr;
}

// The flags are copied, but the content is read in place from its chunk. A view must not be kept
// across RemoveMessage or ReplaceContent, since either can make ReclaimIfWorthIt replace the
// chunks.
StoredMessage Store::ViewOf(const Record& r) const {
  StoredMessage v;
  v.id_ = r.id;
  v.folderId_ = r.folderId;
  v.state_ = r.state;
  v.marked_ = r.marked;
  v.unread_ = r.unread;
  v.blob_ = BlobOf(r.chunk, r.offset);
  v.size_ = r.size;
  return v;
}

// An unknown id gives an empty view, which tests as false. RequireMessage turns that into a
// StoreError.
StoredMessage Store::FindMessage(int id) const {
  const std::uint32_t slot = index_.Find(id);
  return slot == IdIndex::kNone ? StoredMessage() : ViewOf(records_[slot]);
}

void Store::ReserveMessages(std::size_t count) {
  records_.reserve(count);
  index_.Reserve(count);
}

namespace {
// Content goes into chunks that grow with the store up to this size; a larger message gets its own.
constexpr std::size_t kChunkBytes = 4u << 20;
constexpr std::size_t kFirstChunkBytes = 64u << 10;
// With 4 MiB as the upper chunk size, this is 512 KiB.
constexpr std::size_t kOwnChunkBytes = kChunkBytes / 8;
}  // namespace

// Copies packed content into a chunk and returns its location with the flags. No record refers to
// it yet; AddStaged or ReplaceContent makes that link.
Store::Staged Store::Pack(const std::string& blob, int state, bool marked, bool unread) {
  // Offsets and sizes are kept in 32 bits.
  if (blob.size() > std::numeric_limits<std::uint32_t>::max())
    throw StoreError("a message too large to store");
  std::size_t chunk = fillChunk_, at = chunkUsed_;
  if (blob.size() > kOwnChunkBytes) {
    // The chunk is exactly as large as the message. The current fill chunk and its position are
    // untouched, so later small messages go on filling it.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(blob.size()));
    chunk = chunks_.size() - 1;
    at = 0;
  } else {
    if (fillChunk_ == kNoChunk || chunkUsed_ + blob.size() > fillBytes_) {
      fillBytes_ = std::clamp(PackedBytes() / 2, kFirstChunkBytes, kChunkBytes);
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(fillBytes_));
      fillChunk_ = chunks_.size() - 1;
      chunkUsed_ = 0;
    }
    chunk = fillChunk_;
    at = chunkUsed_;
    chunkUsed_ += blob.size();
  }
  std::memcpy(chunks_[chunk].get() + at, blob.data(), blob.size());
  // Counted as live from here on, even before a record exists.
  liveBytes_ += blob.size();
  return Staged{static_cast<std::uint32_t>(chunk),
                static_cast<std::uint32_t>(at),
                static_cast<std::uint32_t>(blob.size()),
                state,
                marked,
                unread};
}

namespace {
// The packing buffer, reused from message to message; not kept large after a large message.
template <class M>
std::string& Packed(const M& message) {
  // The result is overwritten by the next call for the same message type on this thread, so it has
  // to be used up at once, as Stage does.
  thread_local std::string blob;
  // clear() keeps the capacity; swapping with an empty string gives the memory back.
  if (blob.capacity() > kOwnChunkBytes) std::string().swap(blob);
  blob.clear();
  PackMessage(blob, message);
  return blob;
}
}  // namespace

// Packing can throw, but it works in the buffer first, so a refused message leaves the chunks
// untouched.
Store::Staged Store::Stage(const Message& message) {
  return Pack(Packed(message), message.state, message.marked, message.unread);
}

Store::Staged Store::Stage(const RawMessage& message) {
  return Pack(Packed(message), message.state, message.marked, message.unread);
}

// Only the counts change. The bytes stay in their chunk until ReclaimIfWorthIt leaves them behind.
void Store::Discard(const Record& r) {
  liveBytes_ -= r.size;
  garbageBytes_ += r.size;
}

// Once removed content outweighs the live content, the live content is copied together: the copying
// stays proportional to what was removed.
void Store::ReclaimIfWorthIt() {
  // With 5 MiB removed and 3 MiB live the copy is made; with 5 MiB removed and 20 MiB live it
  // waits. Below 4 MiB removed it does not run at all.
  if (garbageBytes_ < kChunkBytes || garbageBytes_ < liveBytes_) return;
  // A scratch store lends its packing code. Only its chunks and counters are taken over, not its
  // folders or records.
  Store packed;
  for (Record& r : records_) {
    // An id of 0 marks a free slot. Content that is staged but has no record is not copied either,
    // so no reclaim may come between Stage and AddStaged.
    if (!r.id) continue;
    const Staged s = packed.Pack(std::string(BlobOf(r.chunk, r.offset), r.size), r.state, r.marked, r.unread);
    r.chunk = s.chunk;
    r.offset = s.offset;
  }
  // The records now hold chunk numbers and offsets of the scratch store, so its chunks and fill
  // position have to be taken over together.
  chunks_ = std::move(packed.chunks_);
  fillChunk_ = packed.fillChunk_;
  fillBytes_ = packed.fillBytes_;
  chunkUsed_ = packed.chunkUsed_;
  liveBytes_ = packed.liveBytes_;
  garbageBytes_ = 0;
}

// Lists each folder before its sub-folders, in child order. The list is kept until the tree
// changes, so a change to parents or children has to be followed by TreeChanged.
const std::vector<int>& Store::FolderOrder() const {
  if (orderValid_) return order_;
  order_.clear();
  std::vector<int> pending{kRootId};
  while (!pending.empty()) {
    const int id = pending.back();
    pending.pop_back();
    order_.push_back(id);
    const Folder* f = FindFolder(id);
    pending.insert(pending.end(), f->children.rbegin(), f->children.rend());
  }
  orderValid_ = true;
  return order_;
}

// The listener runs inside the call that made the change, so callers update folders, records and
// index before they report.
void Store::Notify(int code, int folderId, int objId, int newParentId) {
  if (listener_) listener_(StoreChange{code, folderId, objId, newParentId});
}

// The root is at depth 0 and its direct children at 1. An unknown id also gives 0.
int Store::Depth(int id) const {
  int depth = 0;
  for (const Folder* f = FindFolder(id); f && f->id != kRootId; f = FindFolder(f->parent)) ++depth;
  return depth;
}

// Counts levels including the folder itself, so one without sub-folders has height 1. The folder
// must exist.
int Store::Height(int id) const {
  int height = 0;
  std::vector<std::pair<int, int>> pending{{id, 1}};
  while (!pending.empty()) {
    const auto [at, level] = pending.back();
    pending.pop_back();
    height = std::max(height, level);
    for (int child : FindFolder(at)->children) pending.emplace_back(child, level + 1);
  }
  return height;
}

// A folder counts as below itself, which MoveFolder relies on.
bool Store::IsBelow(int id, int ancestor) const {
  for (const Folder* f = FindFolder(id); f; f = FindFolder(f->parent))
    if (f->id == ancestor) return true;
  return false;
}

// An id of 0 asks for the next free one; another value is used as given. The checks come before
// the first change, so a refused folder leaves the tree as it was.
int Store::CreateFolder(int parentId, std::u16string name, FolderKind kind, int id) {
  Folder* parent = FindFolder(parentId);
  if (!parent) throw StoreError("no folder " + std::to_string(parentId));
  if (name.empty()) throw StoreError("a folder needs a name");
  if (id == 0) {
    // The counter is wider than int, so it can stand one past the largest id and show that none is
    // left.
    if (nextFolderId_ > std::numeric_limits<int>::max())
      throw StoreError("no folder id is left after " + std::to_string(std::numeric_limits<int>::max()));
    id = static_cast<int>(nextFolderId_);
  }
  if (Depth(parentId) >= kMaxFolderDepth)
    throw StoreError("folders nested too deep (more than " + std::to_string(kMaxFolderDepth) + " levels)");
  if (id <= kRootAsParent) throw StoreError("folder id " + std::to_string(id) + " is reserved");
  if (folders_.count(id)) throw StoreError("folder id " + std::to_string(id) + " is used twice");
  if (kind != FolderKind::None && FindByKind(kind))
    throw StoreError("a second folder of kind " + std::to_string(static_cast<int>(kind)));
  // A given id of 50 while the counter is at 10 moves it to 51. It never goes back, so the id of a
  // deleted folder is not handed out again.
  nextFolderId_ = std::max(nextFolderId_, static_cast<long long>(id) + 1);
  if (kind != FolderKind::None) kindFolder_[static_cast<std::size_t>(kind)] = id;
  Folder f;
  f.id = id;
  f.parent = parentId;
  f.name = std::move(name);
  f.kind = kind;
  folders_.emplace(id, std::move(f));
  FindFolder(parentId)->children.push_back(id);
  TreeChanged();
  Notify(StoreChange::FolderCreated, id, ParentForEvent(parentId));
  return id;
}

void Store::RenameFolder(int id, std::u16string name) {
  Folder* f = FindFolder(id);
  if (!f || id == kRootId) throw StoreError("no folder " + std::to_string(id) + " to rename");
  if (name.empty()) throw StoreError("a folder needs a name");
  // The order of folders does not depend on names, so the cached FolderOrder stays valid.
  f->name = std::move(name);
  Notify(StoreChange::FolderRenamed, id, ParentForEvent(f->parent));
}

void Store::MoveFolder(int id, int newParentId) {
  Folder* f = FindFolder(id);
  if (!f || id == kRootId) throw StoreError("no folder " + std::to_string(id) + " to move");
  if (!FindFolder(newParentId)) throw StoreError("no folder " + std::to_string(newParentId));
  // This also refuses the folder itself as its new parent. Without it the parent links would form
  // a ring and the upward walks would not end.
  if (IsBelow(newParentId, id)) throw StoreError("a folder cannot move below itself");
  // The deepest folder moves along: under a parent at depth 3, a subtree of height 2 reaches depth
  // 5.
  if (Depth(newParentId) + Height(id) > kMaxFolderDepth)
    throw StoreError("folders nested too deep (more than " + std::to_string(kMaxFolderDepth) + " levels)");
  const int oldParent = f->parent;
  auto& siblings = FindFolder(oldParent)->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  f->parent = newParentId;
  // The folder becomes the last child, also when the new parent is the old one.
  FindFolder(newParentId)->children.push_back(id);
  TreeChanged();
  Notify(StoreChange::FolderMoved, id, ParentForEvent(oldParent), newParentId);
}

void Store::DeleteFolder(int id) {
  Folder* f = FindFolder(id);
  if (!f || id == kRootId) throw StoreError("no folder " + std::to_string(id) + " to delete");
  // Sub-folders first, each after its own messages.
  const std::vector<int> children = f->children;
  // The loop runs over a copy, because each call takes its folder out of this folder's own child
  // list.
  for (int child : children) DeleteFolder(child);
  while (!FindFolder(id)->messages.empty()) RemoveMessage(FindFolder(id)->messages.front());
  const int parent = FindFolder(id)->parent;
  auto& siblings = FindFolder(parent)->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  // Frees the kind, so that CreateFolder accepts a new folder of it.
  for (int& kindId : kindFolder_)
    if (kindId == id) kindId = 0;
  folders_.erase(id);
  TreeChanged();
  // Reported last, after the events of its messages and sub-folders.
  Notify(StoreChange::FolderDeleted, id, ParentForEvent(parent));
}

// Checks the folder and picks or checks the id, but reserves nothing: the counter moves only in
// AddStaged.
int Store::NewMessageId(int folderId, int id) const {
  const Folder* f = FindFolder(folderId);
  if (!f || folderId == kRootId) throw StoreError("no folder " + std::to_string(folderId) + " for a message");
  if (id == 0) {
    if (nextMessageId_ > std::numeric_limits<int>::max())
      throw StoreError("no message id is left after " + std::to_string(std::numeric_limits<int>::max()));
    id = static_cast<int>(nextMessageId_);
  }
  // The index also uses 0 to mark its free entries, so 0 could not be stored as an id.
  if (id <= 0) throw StoreError("message id " + std::to_string(id) + " is not positive");
  if (index_.Find(id) != IdIndex::kNone)
    throw StoreError("message id " + std::to_string(id) + " is used twice");
  return id;
}

int Store::AddMessage(int folderId, const Message& message, int id) {
  // AddStaged checks again, but a failure there would leave the packed bytes in the chunk without
  // a record.
  NewMessageId(folderId, id);  // before anything is packed
  return AddStaged(folderId, Stage(message), id);
}

int Store::AddStaged(int folderId, const Staged& staged, int id) {
  id = NewMessageId(folderId, id);
  nextMessageId_ = std::max(nextMessageId_, static_cast<long long>(id) + 1);
  std::uint32_t slot = 0;
  if (freeSlots_.empty()) {
    // kNone is the index's answer for "not found", so it cannot be a slot number.
    if (records_.size() >= IdIndex::kNone) throw StoreError("no room for another message");
    slot = static_cast<std::uint32_t>(records_.size());
    records_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  records_[slot] = Record{id,           folderId,      staged.state, staged.marked, staged.unread,
                          staged.chunk, staged.offset, staged.size};
  index_.Insert(id, slot);
  FindFolder(folderId)->messages.push_back(id);
  Notify(StoreChange::MessageAdded, folderId, id);
  return id;
}

StoredMessage Store::RequireMessage(int msgId) const {
  StoredMessage m = FindMessage(msgId);
  if (!m) throw StoreError("no message " + std::to_string(msgId));
  return m;
}

int Store::CloneMessage(int msgId, int folderId) {
  // The reference is used only before AddStaged, which can grow records_ and move its elements.
  const Record& r = records_[index_.Find(RequireMessage(msgId).Id())];
  NewMessageId(folderId, 0);  // before anything is packed
  // The packed bytes are copied as they are, without unpacking, so a subject derived on reading
  // stays derived in the copy.
  const Staged copy = Pack(std::string(BlobOf(r.chunk, r.offset), r.size), r.state, r.marked, r.unread);
  return AddStaged(folderId, copy);
}

// Only the content is replaced: the message keeps its id, folder, state and marks whatever
// `content` carries, and nothing is reported.
void Store::ReplaceContent(int msgId, const Message& content) {
  RequireMessage(msgId);
  const Staged s = Stage(content);  // may throw: the message stays as it was
  Record& r = records_[index_.Find(msgId)];
  // Has to come before the new size is written, since it counts the old one as garbage.
  Discard(r);
  r.chunk = s.chunk;
  r.offset = s.offset;
  r.size = s.size;
  // Runs once the record points at the new content, so the old content is not copied along.
  ReclaimIfWorthIt();
}

namespace {
// From both ends at once: removing a folder's messages in order, either way, stays linear.
void EraseFromList(std::deque<int>& list, int msgId) {
  // A list of five is searched in the order 0, 4, 1, 3, 2. An id that is not in the list changes
  // nothing.
  for (std::size_t front = 0, back = list.size(); front < back; ++front) {
    if (list[front] == msgId) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(front));
      break;
    }
    if (list[--back] == msgId) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(back));
      break;
    }
  }
}
}  // namespace

void Store::RemoveMessage(int msgId) {
  const int folderId = RequireMessage(msgId).FolderId();
  EraseFromList(FindFolder(folderId)->messages, msgId);
  const std::uint32_t slot = index_.Find(msgId);
  Discard(records_[slot]);
  // Clearing the id keeps the reclaim below from copying the removed content, and the slot is free
  // for AddStaged to reuse.
  records_[slot] = Record{};
  freeSlots_.push_back(slot);
  index_.Erase(msgId);
  ReclaimIfWorthIt();
  Notify(StoreChange::MessageRemoved, folderId, msgId);
}

// The same content under the same id: out of the old folder, then into the new one, each reported.
int Store::MoveMessage(int msgId, int folderId) {
  const int oldFolder = RequireMessage(msgId).FolderId();
  if (!FindFolder(folderId) || folderId == kRootId) throw StoreError("no folder " + std::to_string(folderId));
  const std::uint32_t slot = index_.Find(msgId);
  EraseFromList(FindFolder(oldFolder)->messages, msgId);
  index_.Erase(msgId);
  // During this event the message is in neither folder and cannot be found by id. Its slot is not
  // on the free list, so a message added by the listener cannot take it.
  Notify(StoreChange::MessageRemoved, oldFolder, msgId);
  index_.Insert(msgId, slot);
  records_[slot].folderId = folderId;
  FindFolder(folderId)->messages.push_back(msgId);
  Notify(StoreChange::MessageAdded, folderId, msgId);
  return msgId;
}

void Store::SetState(int msgId, int state) {
  Record& r = records_[index_.Find(RequireMessage(msgId).Id())];
  // Setting the value it already has reports nothing; SetMarked and SetUnread do the same.
  if (r.state == state) return;
  r.state = state;
  Notify(StoreChange::MessageChanged, r.folderId, msgId);
}

void Store::SetMarked(int msgId, bool marked) {
  Record& r = records_[index_.Find(RequireMessage(msgId).Id())];
  if (r.marked == marked) return;
  r.marked = marked;
  Notify(StoreChange::MessageChanged, r.folderId, msgId);
}

void Store::SetUnread(int msgId, bool unread) {
  Record& r = records_[index_.Find(RequireMessage(msgId).Id())];
  if (r.unread == unread) return;
  r.unread = unread;
  Notify(StoreChange::MessageChanged, r.folderId, msgId);
}

// Changes nothing in the store; it only reports the message, and throws for an unknown id.
void Store::Commit(int msgId) {
  Notify(StoreChange::MessageStateChanged, RequireMessage(msgId).FolderId(), msgId);
}

}  // namespace sim
