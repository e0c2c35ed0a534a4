// The simulated mail store: folders in a tree and messages with their MIME part trees.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The special-folder kinds answered by IOEFolder.IsKind1 .. IsKind5.
enum class FolderKind { None = 0, Inbox = 1, Outbox = 2, SentItems = 3, DeletedItems = 4, Drafts = 5 };

// Header property numbers of the root part.
namespace header {
inline constexpr int Subject = 5;
inline constexpr int From = 6;
inline constexpr int Bcc = 16;
inline constexpr int To = 25;
inline constexpr int Cc = 29;
inline constexpr int NormalizedSubject = 49;
}  // namespace header

// Message state flags.
inline constexpr int kStateUnsent = 8;

// One MIME part. Handles are unique within the message and never 0; the root is the first part.
struct MimePart {
  int handle = 0;
  int parent = 0;  // 0 for the root
  std::vector<int> children;
  std::string contentType = "text";  // primary type, e.g. "text", "multipart"
  std::string contentSubtype = "plain";
  std::string fileName;     // attachments, and inline parts that carry a name
  std::string disposition;  // "inline", "attachment", or empty when the part gave none
  std::u16string text;      // leaf parts: the decoded text
  std::string bytes;        // leaf parts that are not text: the decoded content, byte for byte
  bool Multipart() const { return contentType == "multipart"; }
  // Without a disposition, a part that has a file name is an attachment.
  bool Attachment() const {
    return disposition == "attachment" || (disposition.empty() && !fileName.empty());
  }
  bool operator==(const MimePart&) const = default;
};

// Header properties by number, in number order: a sorted array, a few entries per message.
class HeaderMap {
 public:
  using value_type = std::pair<int, std::u16string>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  std::u16string& operator[](int property) {
    auto it = LowerBound(property);
    if (it == entries_.end() || it->first != property) it = entries_.emplace(it, property, std::u16string());
    return it->second;
  }
  iterator find(int property) {
    auto it = LowerBound(property);
    return it != entries_.end() && it->first == property ? it : entries_.end();
  }
  const_iterator find(int property) const { return const_cast<HeaderMap*>(this)->find(property); }
  std::size_t count(int property) const { return find(property) == end() ? 0 : 1; }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool operator==(const HeaderMap&) const = default;

 private:
  iterator LowerBound(int property) {
    return std::lower_bound(entries_.begin(), entries_.end(), property,
                            [](const value_type& e, int p) { return e.first < p; });
  }
  std::vector<value_type> entries_;
};

// A message as built and edited: the importers, the script and the editing calls fill one and hand it to
// the store, which keeps it packed (StoredMessage reads it there).
struct Message {
  int id = 0;
  int folderId = 0;
  int state = 0;  // flags; kStateUnsent (8): unsent, opens as a compose window
  bool marked = false;
  bool unread = false;
  std::u16string date;
  HeaderMap headers;            // header properties of the root part
  std::vector<MimePart> parts;  // parts[0] is the root

  MimePart* Part(int handle);
  const MimePart* Part(int handle) const;
  int RootHandle() const { return parts.empty() ? 0 : parts.front().handle; }
  std::u16string Header(int property) const;
  // GetBodyHandle: location 0 root, 1 parent, 2 first child, 3 last child, 4 next sibling, 5 previous.
  int Navigate(int handle, int location) const;
  // The first body text part of that subtype, depth first; 0 when none. Attachments are not body text.
  int FindTextPart(const std::string& subtype) const;
  int AddPart(int parentHandle, MimePart part);  // returns the new handle; StoreError beyond kMaxPartDepth
  int Depth(int handle) const;                   // the root is at depth 1
  bool operator==(const Message&) const = default;
};

// One part of a stored message, read in place. Like StoredMessage it holds until the store next changes.
class StoredPart {
 public:
  StoredPart() = default;
  explicit operator bool() const { return handle_ != 0; }
  const StoredPart* operator->() const { return this; }  // so that p->Text() reads as on a pointer
  const StoredPart& operator*() const { return *this; }

  int Handle() const { return handle_; }
  int Parent() const { return parent_; }  // 0 for the root
  std::string ContentType() const { return std::string(type_); }
  std::string ContentSubtype() const { return std::string(subtype_); }
  std::string_view FileName() const { return fileName_; }
  std::string_view Disposition() const { return disposition_; }
  std::u16string Text() const;                                                       // leaf text parts
  std::string_view Bytes() const { return bytes_ ? content_ : std::string_view(); }  // other leaf parts
  std::vector<int> Children() const;
  bool Multipart() const { return type_ == "multipart"; }
  bool Attachment() const {
    return disposition_ == "attachment" || (disposition_.empty() && !fileName_.empty());
  }
  MimePart ToPart() const;  // with its children's handles

 private:
  friend class StoredMessage;
  int handle_ = 0, parent_ = 0;
  bool bytes_ = false;
  std::string_view type_ = "text", subtype_ = "plain";
  std::string_view fileName_, disposition_, content_;
  const char* partsBegin_ = nullptr;  // the message's part list, for Children()
  std::size_t partCount_ = 0;
};

// A stored message, read in place: valid until the store next changes (a change may move the bytes).
class StoredMessage {
 public:
  StoredMessage() = default;
  explicit operator bool() const { return blob_ != nullptr; }
  const StoredMessage* operator->() const { return this; }
  const StoredMessage& operator*() const { return *this; }

  int Id() const { return id_; }
  int FolderId() const { return folderId_; }
  int State() const { return state_; }
  bool Marked() const { return marked_; }
  bool Unread() const { return unread_; }
  std::u16string Date() const;
  std::u16string Header(int property) const { return FindHeader(property).value_or(std::u16string()); }
  std::optional<std::u16string> FindHeader(int property) const;
  std::vector<std::pair<int, std::u16string>> Headers() const;  // in property order
  std::size_t PartCount() const;
  StoredPart PartAt(std::size_t index) const;  // in handle order; the root is 0
  StoredPart Part(int handle) const;           // an empty view when there is none
  int RootHandle() const;
  int Navigate(int handle, int location) const;        // as Message::Navigate
  int FindTextPart(const std::string& subtype) const;  // as Message::FindTextPart
  Message ToMessage() const;
  std::size_t TextBytes() const;  // of its texts and contents as the store holds them
  // Its date, headers and parts as the store packs them: where two messages' bytes are the same, so are
  // their date, headers and parts.
  std::string_view Packed() const { return {blob_, size_}; }

 private:
  friend class Store;
  friend class StoredPart;
  // Reads the part at `at` and steps past it; `begin` and `count` are the message's part list.
  static StoredPart NextPart(const char*& at, const char* begin, std::size_t count);
  int id_ = 0, folderId_ = 0, state_ = 0;
  bool marked_ = false, unread_ = false;
  const char* blob_ = nullptr;
  std::size_t size_ = 0;
};

// Nesting limits: deeper trees are refused, so no reader, writer or walk needs an unbounded stack.
inline constexpr int kMaxPartDepth = 100;
inline constexpr int kMaxFolderDepth = 100;

// "Re: Re: Fwd: Hello" -> "Hello".
std::u16string NormalizeSubject(std::u16string_view subject);

struct Folder {
  int id = 0;
  int parent = 0;  // the root's parent is -1
  std::u16string name;
  FolderKind kind = FolderKind::None;
  std::vector<int> children;  // child order
  std::deque<int> messages;   // message order; removal at either end costs O(1)
};

// A change of the store, as OnDatabaseChange reports it.
struct StoreChange {
  enum Code : int {
    MessageAdded = 0x101,
    MessageRemoved = 0x104,
    MessageChanged = 0x108,       // state or marks
    MessageStateChanged = 0x110,  // content committed
    FolderCreated = 0x201,
    FolderDeleted = 0x204,
    FolderRenamed = 0x220,
    FolderMoved = 0x240,
  };
  int code = 0;
  int folderId = 0;
  int objId = 0;  // message id, or the folder's parent (1 stands for the root)
  int newParentId = 0;
};

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store. Folder 0 is the root; folder and message ids are never reused; id 1 is never given to a
// folder because change events name the root as parent 1.
class Store {
 public:
  static constexpr int kRootId = 0;
  static constexpr int kRootAsParent = 1;

  Store();

  const Folder& Root() const { return *FindFolder(kRootId); }
  Folder* FindFolder(int id);
  const Folder* FindFolder(int id) const;
  const Folder* FindByKind(FolderKind kind) const;
  StoredMessage FindMessage(int id) const;  // an empty view when there is none
  const std::map<int, Folder>& Folders() const { return folders_; }
  std::size_t MessageCount() const { return index_.Size(); }
  // Folder ids depth first in child order, root first. Kept until the folder tree changes.
  const std::vector<int>& FolderOrder() const;
  void ReserveMessages(std::size_t count);
  // Bytes the packed messages take, and of those the bytes of removed or replaced content not yet reclaimed.
  std::size_t PackedBytes() const { return liveBytes_ + garbageBytes_; }
  std::size_t UnreclaimedBytes() const { return garbageBytes_; }

  // A message's content as a loader reads it: texts as UTF-8 straight from the file (already checked),
  // parts in handle order, headers in property order without repeats.
  struct RawPart {
    int handle = 0, parent = 0;
    std::string_view type = "text", subtype = "plain", fileName, disposition, content;
    bool bytes = false;  // content holds bytes, not text
  };
  struct RawMessage {
    int state = 0;
    bool marked = false, unread = false;
    std::string_view date;
    std::vector<std::pair<int, std::string_view>> headers;
    std::vector<RawPart> parts;
  };
  // Packed content not yet in a folder: a loader packs messages as it reads them, before it may add them.
  // Add it before the store next removes or replaces a message, which may reclaim what no message holds.
  struct Staged {
    std::uint32_t chunk = 0, offset = 0, size = 0;
    int state = 0;
    bool marked = false, unread = false;
  };
  Staged Stage(const Message& message);
  Staged Stage(const RawMessage& message);
  int AddStaged(int folderId, const Staged& staged, int id = 0);  // as AddMessage

  // Mutations report their change to the listener. They throw StoreError on a bad id or name.
  int CreateFolder(int parentId, std::u16string name, FolderKind kind = FolderKind::None, int id = 0);
  void RenameFolder(int id, std::u16string name);
  void MoveFolder(int id, int newParentId);
  void DeleteFolder(int id);  // with its sub-folders and messages (messages removed first)
  int AddMessage(int folderId, const Message& message, int id = 0);  // id 0: the next free id
  int CloneMessage(int msgId, int folderId);
  // The message's date, headers and parts become those of `content`; id, folder, state and marks stay.
  void ReplaceContent(int msgId, const Message& content);
  void RemoveMessage(int msgId);
  int MoveMessage(int msgId, int folderId);  // removed from the old, added to the new folder (same id)
  void SetState(int msgId, int state);
  void SetMarked(int msgId, bool marked);
  void SetUnread(int msgId, bool unread);
  void Commit(int msgId);  // reports the committed content

  using Listener = std::function<void(const StoreChange&)>;
  void SetListener(Listener listener) { listener_ = std::move(listener); }

 private:
  void Notify(int code, int folderId, int objId, int newParentId = 0);
  int ParentForEvent(int parentId) const { return parentId == kRootId ? kRootAsParent : parentId; }
  bool IsBelow(int id, int ancestor) const;
  int Depth(int id) const;   // levels below the root: 0 for the root, 1 for its children
  int Height(int id) const;  // levels of the sub-tree from id down: 1 for a folder without sub-folders
  StoredMessage RequireMessage(int msgId) const;
  int NewMessageId(int folderId, int id) const;  // id 0: the next free one; StoreError when none may be used
                                                 // // StoreError "no message <id>" when there is none
  void TreeChanged() { orderValid_ = false; }

  // Message ids to their record slots: open addressing, linear probing, 0 marks a free entry.
  class IdIndex {
   public:
    std::uint32_t Find(int id) const;  // kNone when absent
    void Insert(int id, std::uint32_t slot);
    void Erase(int id);
    void Reserve(std::size_t count);
    std::size_t Size() const { return size_; }
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

   private:
    struct Entry {
      int id = 0;
      std::uint32_t slot = 0;
    };
    std::size_t Home(int id) const;
    void Grow(std::size_t capacity);
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
  };
  // One message's fixed part; its texts and parts are packed in the chunks.
  struct Record {
    int id = 0;  // 0: a free slot
    int folderId = 0;
    int state = 0;
    bool marked = false, unread = false;
    std::uint32_t chunk = 0, offset = 0, size = 0;
  };
  Staged Pack(const std::string& blob, int state, bool marked, bool unread);
  const char* BlobOf(std::uint32_t chunk, std::uint32_t offset) const {
    return chunks_[chunk].get() + offset;
  }
  void Discard(const Record& r);  // its content becomes reclaimable
  void ReclaimIfWorthIt();
  StoredMessage ViewOf(const Record& r) const;

  std::map<int, Folder> folders_;
  std::vector<Record> records_;
  std::vector<std::uint32_t> freeSlots_;
  IdIndex index_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  static constexpr std::size_t kNoChunk = static_cast<std::size_t>(-1);
  std::size_t fillChunk_ = kNoChunk, fillBytes_ = 0, chunkUsed_ = 0;  // the chunk that takes small content
  std::size_t liveBytes_ = 0, garbageBytes_ = 0;
  // One past the highest id so far; above INT_MAX once that id is taken, and then no id is given out.
  long long nextFolderId_ = 2;
  long long nextMessageId_ = 1;
  std::array<int, 6> kindFolder_{};  // the folder of each special kind, 0 when none
  mutable std::vector<int> order_;
  mutable bool orderValid_ = false;
  Listener listener_;
};

// Store files (JSON, see docs/store-format.md). A bad file throws StoreError naming the file and the place,
// e.g. "store.json: folders[1].messages[0].state: expected an integer"; nothing is loaded then.
Store LoadStoreFile(const std::string& path);
Store ParseStore(const std::string& text, const std::string& sourceName);
std::string StoreToJson(const Store& store);

// Imports every *.eml file of a directory (in name order) into folderId; returns the new message ids.
// Native target only; elsewhere it throws StoreError. A file that cannot be read or parsed is listed in
// `refused` ("FILE: why") and the others are imported; without `refused` it throws StoreError naming the
// file, and nothing of the directory is added.
std::vector<int> ImportEmlDirectory(Store& store, int folderId, const std::string& directory,
                                    std::vector<std::string>* refused = nullptr);
Message ParseEml(const std::string& bytes, const std::string& sourceName);

}  // namespace sim
