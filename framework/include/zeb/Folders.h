// The folder tree: TzebOEFolder (one mail folder with its sub-folders and mail items) and TzebOEFolders (an
// ordered list of folders, with its add, change and remove events).
#pragma once

#include <oeapi/Contract.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qp/com/com_ptr.h"
#include "vcl/Events.h"
#include "vcl/System.h"

namespace zeb {

class TzebOEApplication;
class TzebOEFolders;
class TzebOEItems;
class TzebOEFolderIndex;

using TzebOEFolderEvent = vcl::TMethodPtr<void(vcl::TObject* Sender, class TzebOEFolder* Folder)>;

class TzebOEFolder : public vcl::TObject {
  VCL_CLASS(TzebOEFolder, vcl::TObject)
 public:
  // Joins ParentList (when given) with empty sub-folders and mail items.
  TzebOEFolder(TzebOEApplication* OEApplication, TzebOEFolders* ParentList);
  // Then reads kind, name, id and the mail items from the interface, which it does not keep.
  TzebOEFolder(TzebOEApplication* OEApplication, oeapi::IOEFolder* Folder, TzebOEFolders* ParentList);
  // Leaves ParentList; frees the mail items, then the sub-folders.
  ~TzebOEFolder() override;
  TzebOEFolder(const TzebOEFolder&) = delete;
  TzebOEFolder& operator=(const TzebOEFolder&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  std::int32_t ID() const noexcept { return id_; }
  TzebOEFolders* Folders() const noexcept { return folders_.get(); }
  TzebOEItems* MailItems() const noexcept { return mailItems_.get(); }
  const std::u16string& Name() const noexcept { return name_; }
  void SetName(std::u16string Value) { name_ = std::move(Value); }
  TzebOEFolders* ParentList() const noexcept { return parentList_; }
  // 1 to 5: the first of OEAPI's special-folder tests that answered 1; 0 for none.
  std::uint8_t Kind() const noexcept { return kind_; }

  // The folder's OEAPI interface, fetched by id through the folder manager and kept; nullptr when OEAPI has
  // no such folder.
  qp::com::ComPtr<oeapi::IOEFolder> GetFolderIntf();
  void ReleaseFolderIntf() noexcept { folderIntf_.reset(); }
  bool HoldsFolderIntf() const noexcept { return static_cast<bool>(folderIntf_); }
  // Appends one mail item per message of the folder.
  void GetProps(oeapi::IOEFolder* Folder);

 private:
  friend class TzebOEFolders;
  void Read(oeapi::IOEFolder* folder);

  qp::com::ComPtr<oeapi::IOEFolder> folderIntf_;
  TzebOEApplication* oeApplication_;
  std::int32_t id_ = 0;
  vcl::TOwned<TzebOEFolders> folders_;
  vcl::TOwned<TzebOEItems> mailItems_;
  std::u16string name_;
  TzebOEFolders* parentList_ = nullptr;
  std::uint8_t kind_ = 0;
};

// Owns its folders. A list without ParentFolder is the top of a tree and keeps the tree's id index.
class TzebOEFolders : public vcl::TObject {
  VCL_CLASS(TzebOEFolders, vcl::TObject)
 public:
  TzebOEFolders(TzebOEApplication* OEApplication, TzebOEFolder* ParentFolder);
  ~TzebOEFolders() override;
  TzebOEFolders(const TzebOEFolders&) = delete;
  TzebOEFolders& operator=(const TzebOEFolders&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  TzebOEFolder* ParentFolder() const noexcept { return parentFolder_; }
  int Count() const noexcept { return static_cast<int>(list_.size()); }
  // 1-based; EListError outside 1..Count.
  TzebOEFolder* Items(int Index) const;

  // Adds the folder of the interface and its whole sub-tree, depth first in OEAPI's child order.
  void GetProps(oeapi::IOEFolder* Folder);
  // The first folder with the id in pre-order below this list; nullptr when none.
  TzebOEFolder* FindById(std::int32_t Id) const;
  // Makes this list the folder's ParentList and appends it unless the list holds it.
  void Attach(TzebOEFolder* Folder);
  // Takes the folder out of the list without freeing it; the caller owns it then.
  vcl::TOwned<TzebOEFolder> Detach(TzebOEFolder* Folder);
  // A direct child with the id, or a new folder from OEAPI announced with DoFolderAdd; nullptr when OEAPI
  // has no such folder.
  TzebOEFolder* AddById(std::int32_t Id);
  // Announces and frees the first direct child with the id; nothing when there is none.
  void DeleteById(std::int32_t Id);

  void DoFolderAdd(TzebOEFolder* Folder);
  void DoFolderChange(TzebOEFolder* Folder);
  void DoFolderRemove(TzebOEFolder* Folder);

  const TzebOEFolderEvent& OnFolderAdd() const noexcept { return onFolderAdd_; }
  void SetOnFolderAdd(const TzebOEFolderEvent& e) { onFolderAdd_ = e; }
  const TzebOEFolderEvent& OnFolderChange() const noexcept { return onFolderChange_; }
  void SetOnFolderChange(const TzebOEFolderEvent& e) { onFolderChange_ = e; }
  const TzebOEFolderEvent& OnFolderRemove() const noexcept { return onFolderRemove_; }
  void SetOnFolderRemove(const TzebOEFolderEvent& e) { onFolderRemove_ = e; }

 private:
  friend class TzebOEFolder;
  // The id index of the tree this list belongs to; nullptr for a sub-tree outside any tree.
  TzebOEFolderIndex* TreeIndex() const noexcept;
  bool Contains(const TzebOEFolder* folder) const noexcept;
  TzebOEFolder* ScanById(std::int32_t id) const;
  void Unlink(TzebOEFolder* folder) noexcept;
  void Raise(const TzebOEFolderEvent& event, const char* name, TzebOEFolder* folder);

  TzebOEFolder* parentFolder_;
  TzebOEApplication* oeApplication_;
  std::vector<TzebOEFolder*> list_;
  TzebOEFolderEvent onFolderAdd_;
  TzebOEFolderEvent onFolderChange_;
  TzebOEFolderEvent onFolderRemove_;
  std::unique_ptr<TzebOEFolderIndex> index_;
};

// What the application does on OEAPI's database-change notification (dt with its three ids) for messages
// and folders, over the top folder list: removes and announces mail items and folders, re-reads names,
// moves folders. A folder moved under a parent the tree does not hold is freed with its sub-tree.
void ApplyDatabaseChange(TzebOEFolders& Folders, int dt, std::int32_t folderId, std::int32_t objId,
                         std::int32_t newParentId);

}  // namespace zeb
