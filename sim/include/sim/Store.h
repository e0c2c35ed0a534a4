// The simulated mail store: folders in a tree and messages with their MIME part trees.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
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
  Message* FindMessage(int id);
  const Message* FindMessage(int id) const;
  const std::map<int, Folder>& Folders() const { return folders_; }
  std::size_t MessageCount() const { return messages_.size(); }
  // Folder ids depth first in child order, root first. Kept until the folder tree changes.
  const std::vector<int>& FolderOrder() const;
  void ReserveMessages(std::size_t count) { messages_.reserve(count); }

  // Mutations report their change to the listener. They throw StoreError on a bad id or name.
  int CreateFolder(int parentId, std::u16string name, FolderKind kind = FolderKind::None, int id = 0);
  void RenameFolder(int id, std::u16string name);
  void MoveFolder(int id, int newParentId);
  void DeleteFolder(int id);  // with its sub-folders and messages (messages removed first)
  int AddMessage(int folderId, Message message, int id = 0);  // id 0: the next free id
  int CloneMessage(int msgId, int folderId);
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
  Message& RequireMessage(int msgId);  // StoreError "no message <id>" when there is none
  void TreeChanged() { orderValid_ = false; }

  std::map<int, Folder> folders_;
  std::unordered_map<int, Message> messages_;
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
