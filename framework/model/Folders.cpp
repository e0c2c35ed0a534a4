// TzebOEFolder and TzebOEFolders: the folder tree read from OEAPI, its id index, and the folder events.
#include "zeb/Folders.h"

#include <algorithm>
#include <unordered_map>

#include "ModelSupport.h"
#include "vcl/SysUtils.h"
#include "zeb/MailItem.h"
#include "zeb/Trace.h"

namespace zeb {

// Every folder of a tree by id. Ids are unique in a real store; where two folders share one, lookups fall
// back to the pre-order walk so that the first in pre-order still wins.
class TzebOEFolderIndex {
 public:
  // Enters the folder and then its whole subtree. The multimap keeps folders with equal ids side
  // by side, and it does not notice the same folder entered twice, so a folder must be out of the
  // index before it is added.
  void AddTree(TzebOEFolder* folder) {
    folders_.emplace(folder->ID(), folder);
    TzebOEFolders* children = folder->Folders();
    for (int i = 1; i <= children->Count(); ++i) AddTree(children->Items(i));
  }
  // Looks the entries up by the ids the folders have now. A folder's id must therefore not change
  // while it is indexed, unless its entry is taken out first, as Read does.
  void RemoveTree(TzebOEFolder* folder) noexcept {
    Remove(folder->ID(), folder);
    TzebOEFolders* children = folder->Folders();
    for (int i = 1; i <= children->Count(); ++i) RemoveTree(children->Items(i));
  }
  void Remove(std::int32_t id, TzebOEFolder* folder) noexcept {
    auto [begin, end] = folders_.equal_range(id);
    for (auto it = begin; it != end; ++it) {
      // The pointer decides, not the id: of two folders with the same id, the other one keeps its
      // entry.
      if (it->second == folder) {
        folders_.erase(it);
        return;
      }
    }
  }
  // The only folder with the id; nullptr with `shared` set when several have it.
  TzebOEFolder* Find(std::int32_t id, bool& shared) const {
    auto [begin, end] = folders_.equal_range(id);
    // With one folder under id 7 the range has a single entry and that folder is returned; with
    // two, std::next(begin) is not yet the end, so `shared` is set and the answer is nullptr. An
    // unknown id gives nullptr with `shared` false.
    shared = begin != end && std::next(begin) != end;
    return begin == end || shared ? nullptr : begin->second;
  }

 private:
  std::unordered_multimap<std::int32_t, TzebOEFolder*> folders_;
};

// ---- TzebOEFolder
// ------------------------------------------------------------------------------------------

TzebOEFolder::TzebOEFolder(TzebOEApplication* OEApplication, TzebOEFolders* ParentList)
    : oeApplication_(OEApplication),
      folders_(vcl::Create<TzebOEFolders>(OEApplication, this)),
      mailItems_(vcl::Create<TzebOEItems>(OEApplication, this)) {
  if (ParentList) ParentList->Attach(this);
}

TzebOEFolder::TzebOEFolder(TzebOEApplication* OEApplication, oeapi::IOEFolder* Folder,
                           TzebOEFolders* ParentList)
    : TzebOEFolder(OEApplication, ParentList) {
  // The delegated constructor has finished by now, so if Read throws, the destructor still runs
  // and takes the folder out of its list and the index.
  Read(Folder);
}

TzebOEFolder::~TzebOEFolder() {
  // Unlinking comes first because it walks folders_ to clear the subtree from the index. It also
  // clears parentList_, so the subfolders freed below find no tree index and just leave their own
  // list.
  if (parentList_) parentList_->Unlink(this);
  folderIntf_.reset();
  mailItems_.reset();
  folders_.reset();
}

void TzebOEFolder::Read(oeapi::IOEFolder* folder) {
  // The tests in order; the first that answers 1 decides and the rest are not asked.
  const auto answers = [folder](std::uint8_t kind) {
    return model::LongOf([&](LONG* out) {
             switch (kind) {
               case 1:
                 folder->IsKind1(out);
                 break;
               case 2:
                 folder->IsKind2(out);
                 break;
               case 3:
                 folder->IsKind3(out);
                 break;
               case 4:
                 folder->IsKind4(out);
                 break;
               default:
                 folder->IsKind5(out);
                 break;
             }
           }) == 1;
  };
  kind_ = 0;
  // The loop stops at the first kind that answers 1; a folder for which none does keeps kind 0.
  for (std::uint8_t kind = 1; kind <= 5 && kind_ == 0; ++kind)
    if (answers(kind)) kind_ = kind;
  name_ = model::TextOf([&](BSTR* out) { folder->GetName(out); });
  const std::int32_t id = model::LongOf([&](LONG* out) { folder->GetID(out); });
  // The folder joined its list (and the tree's index) before its id was known.
  TzebOEFolderIndex* index = parentList_ ? parentList_->TreeIndex() : nullptr;
  // The entry has to go while id_ still holds the id it was filed under. Once id_ is overwritten,
  // Remove could not find it and the index would keep a pointer under the wrong id.
  if (index) index->Remove(id_, this);
  id_ = id;
  if (index) index->AddTree(this);
  GetProps(folder);
}

qp::com::ComPtr<oeapi::IOEFolder> TzebOEFolder::GetFolderIntf() {
  // The interface is kept until ReleaseFolderIntf; as long as it is null, each call asks the
  // manager again.
  if (!folderIntf_) {
    oeapi::TOEFolderManager* manager = oeApplication_ ? oeApplication_->FolderManager() : nullptr;
    if (manager) manager->GetFolder(id_, folderIntf_);
  }
  return folderIntf_;
}

void TzebOEFolder::GetProps(oeapi::IOEFolder* Folder) {
  TraceScope trace("TzebOEFolder.GetProps");
  qp::com::ComPtr<oeapi::IOEMessage> message;
  Folder->GetFirstMessage(message.put());
  while (message) {
    // Just the id is stored here. The item object is made when somebody asks for it, so reading a
    // large folder stays cheap.
    mailItems_->AddId(model::LongOf([&](LONG* out) { message->GetID(out); }));
    Folder->GetNextMessage(message.put());
  }
}

// ---- TzebOEFolders
// -----------------------------------------------------------------------------------------

TzebOEFolders::TzebOEFolders(TzebOEApplication* OEApplication, TzebOEFolder* ParentFolder)
    : parentFolder_(ParentFolder), oeApplication_(OEApplication) {
  // The list without a parent folder is the root of its tree and owns the one index; lists below
  // it reach that index through TreeIndex.
  if (!ParentFolder) index_ = std::make_unique<TzebOEFolderIndex>();
}

// Free runs the folder's destructor, which unlinks it from list_; that is what shortens the list
// and ends the loop. The index is a member and so still exists meanwhile.
TzebOEFolders::~TzebOEFolders() {
  while (!list_.empty()) list_.front()->Free();
}

TzebOEFolder* TzebOEFolders::Items(int Index) const {
  // Positions count from 1: Items(1) is list_[0], and 0 is as much out of range as Count() + 1.
  if (Index < 1 || Index > Count()) vcl::ListIndexError(Index);
  return list_[static_cast<std::size_t>(Index - 1)];
}

// Climbs from list to parent folder to that folder's list until it reaches the root. Inside a
// detached folder the climb ends at a folder with no list, and the answer is nullptr.
TzebOEFolderIndex* TzebOEFolders::TreeIndex() const noexcept {
  const TzebOEFolders* list = this;
  while (list->parentFolder_) {
    list = list->parentFolder_->parentList_;
    if (!list) return nullptr;
  }
  return list->index_.get();
}

// True for a folder at any depth below this list, found by climbing from the folder, so the cost
// is its depth and not the size of the tree.
bool TzebOEFolders::Contains(const TzebOEFolder* folder) const noexcept {
  for (const TzebOEFolders* list = folder->parentList_; list;) {
    if (list == this) return true;
    if (!list->parentFolder_) return false;
    list = list->parentFolder_->parentList_;
  }
  return false;
}

void TzebOEFolders::GetProps(oeapi::IOEFolder* Folder) {
  TraceScope trace("TzebOEFolders.GetProps");
  // The new folder belongs to this list from its first constructor on.
  TzebOEFolder* folder = vcl::Create<TzebOEFolder>(oeApplication_, Folder, this).release();
  qp::com::ComPtr<oeapi::IOEFolder> child;
  Folder->GetFirstChild(child.put());
  while (child) {
    // The recursion enumerates the child's own interface, while the loop goes on with Folder for
    // the next sibling.
    folder->Folders()->GetProps(child.get());
    Folder->GetNextChild(child.put());
  }
}

// Pre-order: a folder is tested before its subfolders, and those before its next sibling. This
// order decides which of several folders with the same id is found.
TzebOEFolder* TzebOEFolders::ScanById(std::int32_t id) const {
  for (TzebOEFolder* folder : list_) {
    if (folder->id_ == id) return folder;
    if (TzebOEFolder* found = folder->folders_->ScanById(id)) return found;
  }
  return nullptr;
}

TzebOEFolder* TzebOEFolders::FindById(std::int32_t Id) const {
  const TzebOEFolderIndex* index = TreeIndex();
  // A detached subtree has no index, so it is searched folder by folder.
  if (!index) return ScanById(Id);
  bool shared = false;
  TzebOEFolder* folder = index->Find(Id, shared);
  // The folders sharing the id may lie anywhere in the tree; the scan finds the first one below
  // this list.
  if (shared) return ScanById(Id);
  // The index covers the whole tree, but the search is meant for this list's part of it, so a
  // folder found elsewhere counts as not found.
  return folder && Contains(folder) ? folder : nullptr;
}

void TzebOEFolders::Attach(TzebOEFolder* Folder) {
  // Unlink sets the folder's parentList_ to null, so the new parent is written after it. The old
  // tree's index drops the subtree here and the new one takes it in below.
  if (Folder->parentList_ && Folder->parentList_ != this) Folder->parentList_->Unlink(Folder);
  Folder->parentList_ = this;
  // Attaching a folder to its own list again must not add it twice, neither to the list nor to the
  // index.
  if (std::find(list_.begin(), list_.end(), Folder) != list_.end()) return;
  list_.push_back(Folder);
  if (TzebOEFolderIndex* index = TreeIndex()) index->AddTree(Folder);
}

void TzebOEFolders::Unlink(TzebOEFolder* folder) noexcept {
  auto it = std::find(list_.begin(), list_.end(), folder);
  if (it == list_.end()) return;
  if (TzebOEFolderIndex* index = TreeIndex()) index->RemoveTree(folder);
  list_.erase(it);
  folder->parentList_ = nullptr;
}

// Hands ownership to the caller. A folder that is not directly in this list, even one deeper below
// it, gives nullptr and stays where it is.
vcl::TOwned<TzebOEFolder> TzebOEFolders::Detach(TzebOEFolder* Folder) {
  if (Folder->parentList_ != this) return nullptr;
  Unlink(Folder);
  return vcl::TOwned<TzebOEFolder>(Folder);
}

// Looks among the direct folders only and returns an existing one without an event. A new folder
// gets its name, kind and message ids from OEAPI, but its subfolders are not read.
TzebOEFolder* TzebOEFolders::AddById(std::int32_t Id) {
  for (TzebOEFolder* folder : list_)
    if (folder->id_ == Id) return folder;
  oeapi::TOEFolderManager* manager = oeApplication_ ? oeApplication_->FolderManager() : nullptr;
  if (!manager) return nullptr;
  qp::com::ComPtr<oeapi::IOEFolder> intf;
  manager->GetFolder(Id, intf);
  if (!intf) return nullptr;
  TzebOEFolder* folder = vcl::Create<TzebOEFolder>(oeApplication_, intf.get(), this).release();
  DoFolderAdd(folder);
  return folder;
}

void TzebOEFolders::DeleteById(std::int32_t Id) {
  auto it = std::find_if(list_.begin(), list_.end(), [Id](const TzebOEFolder* f) { return f->id_ == Id; });
  if (it == list_.end()) return;
  TzebOEFolder* folder = *it;
  // The handler runs while the folder is still listed and alive; Free then unlinks it. The
  // iterator is not used after the event, as a handler may change list_.
  DoFolderRemove(folder);
  folder->Free();
}

void TzebOEFolders::Raise(const TzebOEFolderEvent& event, const char* name, TzebOEFolder* folder) {
  TraceScope trace(name);
  if (!event.Assigned()) return;
  // The folder's interface is dropped when the handler is done, even by an exception, so the next
  // use fetches it anew. The handler must leave the folder alive for this.
  auto release = qp::com::MakeScopeExit([folder] { folder->ReleaseFolderIntf(); });
  model::RaiseGuarded(oeApplication_, event, this, folder);
}

void TzebOEFolders::DoFolderAdd(TzebOEFolder* Folder) {
  Raise(onFolderAdd_, "TzebOEFolders.DoFolderAdd", Folder);
}
void TzebOEFolders::DoFolderChange(TzebOEFolder* Folder) {
  Raise(onFolderChange_, "TzebOEFolders.DoFolderChange", Folder);
}
void TzebOEFolders::DoFolderRemove(TzebOEFolder* Folder) {
  Raise(onFolderRemove_, "TzebOEFolders.DoFolderRemove", Folder);
}

}  // namespace zeb
