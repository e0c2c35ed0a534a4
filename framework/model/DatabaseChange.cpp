// Keeping the folder tree and the mail items in step with OEAPI's database-change notifications.
#include <oeapi/Contract.h>

#include "ModelSupport.h"
#include "zeb/Folders.h"
#include "zeb/MailItem.h"

namespace zeb {
namespace {

using qp::com::MakeScopeExit;

// The folder that the notification's last lookup found gives up its interface at the end, also when a
// step raised.
auto ReleasingIntf(TzebOEFolder* folder) {
  return MakeScopeExit([folder] {
    if (folder) folder->ReleaseFolderIntf();
  });
}

void MessageRemoved(TzebOEFolders& root, std::int32_t folderId, std::int32_t msgId) {
  TzebOEFolder* folder = root.FindById(folderId);
  auto release = ReleasingIntf(folder);
  if (!folder) return;
  folder->MailItems()->DeleteByMsgId(msgId);
}

void MessageChanged(TzebOEFolders& root, std::int32_t folderId, std::int32_t msgId) {
  TzebOEFolder* folder = root.FindById(folderId);
  auto release = ReleasingIntf(folder);
  if (!folder) return;
  TzebOEItems* items = folder->MailItems();
  // An item whose object was never made holds no message; it is made only for a handler to be given it.
  bool held = false;
  TzebOEMailItem* item = items->FindByMsgId(msgId, items->OnItemChange().Assigned(), held);
  auto releaseMessage = MakeScopeExit([item] {
    if (item) item->ReleaseMessage();
  });
  if (held) items->DoItemChange(item);
  folder->ParentList()->DoFolderChange(folder);
}

void FolderRenamed(TzebOEFolders& root, std::int32_t folderId) {
  TzebOEFolder* folder = root.FindById(folderId);
  auto release = ReleasingIntf(folder);
  if (!folder) return;
  folder->SetName(u"");
  if (auto intf = folder->GetFolderIntf())
    folder->SetName(model::TextOf([&](BSTR* out) { intf->GetName(out); }));
  folder->ParentList()->DoFolderChange(folder);
}

void FolderMoved(TzebOEFolders& root, std::int32_t folderId, std::int32_t newParentId) {
  TzebOEFolder* folder = root.FindById(folderId);
  if (!folder) return;
  TzebOEFolders* oldList = folder->ParentList();
  oldList->DoFolderRemove(folder);
  vcl::TOwned<TzebOEFolder> moved = oldList->Detach(folder);
  TzebOEFolder* parent = root.FindById(newParentId);
  auto release = ReleasingIntf(parent);
  // Under a parent the tree does not know, the folder and its sub-tree are freed here.
  if (!parent) return;
  parent->Folders()->Attach(moved.release());
  parent->Folders()->DoFolderAdd(folder);
}

}  // namespace

void ApplyDatabaseChange(TzebOEFolders& Folders, int dt, std::int32_t folderId, std::int32_t objId,
                         std::int32_t newParentId) {
  switch (dt) {
    case oeapi::dtMessageDeleted:
      MessageRemoved(Folders, folderId, objId);
      break;
    case oeapi::dtMessageChanged:
    case oeapi::dtMessageStateChanged:
      MessageChanged(Folders, folderId, objId);
      break;
    case oeapi::dtFolderCreated: {
      TzebOEFolder* parent = Folders.FindById(objId == 1 ? 0 : objId);
      auto release = ReleasingIntf(parent);
      if (parent) parent->Folders()->AddById(folderId);
      break;
    }
    case oeapi::dtFolderDeleted: {
      TzebOEFolder* parent = Folders.FindById(objId);
      auto release = ReleasingIntf(parent);
      if (parent) parent->Folders()->DeleteById(folderId);
      break;
    }
    case oeapi::dtFolderRenamed:
      FolderRenamed(Folders, folderId);
      break;
    case oeapi::dtFolderMoved:
      FolderMoved(Folders, folderId, newParentId);
      break;
    default:
      break;
  }
}

}  // namespace zeb
