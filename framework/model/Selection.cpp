// TzebOESelection: the mail items selected in the main window, refilled from OEAPI's selected ids.
#include "zeb/Selection.h"

#include <algorithm>

#include "ModelSupport.h"
#include "vcl/SysUtils.h"
#include "zeb/Explorer.h"
#include "zeb/Folders.h"
#include "zeb/MailItem.h"

namespace zeb {

TzebOESelection::TzebOESelection(TzebOEApplication* OEApplication, TzebOEExplorer* Explorer)
    : oeApplication_(OEApplication), explorer_(Explorer) {}

TzebOESelection::~TzebOESelection() = default;

TzebOEMailItem* TzebOESelection::Items(int Index) const {
  if (Index < 1 || Index > Count()) vcl::ListIndexError(Index);
  return list_[static_cast<std::size_t>(Index - 1)];
}

TzebOEMailItem* TzebOESelection::Add(TzebOEMailItem* Item) {
  Add(Item, Item->MsgId());
  return Item;
}

void TzebOESelection::Add(TzebOEMailItem* item, std::int32_t id) {
  auto [count, added] = ids_.TryEmplace(id, 0);
  if (!added && std::find(list_.begin(), list_.end(), item) != list_.end()) return;
  ++*count;
  list_.push_back(item);
}

void TzebOESelection::Clear() noexcept {
  list_.clear();
  ids_.Clear();
}

bool TzebOESelection::Contains(const TzebOEMailItem* Item) const {
  return Item && ids_.Find(Item->MsgId()) != nullptr;
}

void TzebOESelection::CountOut(std::int32_t id) noexcept {
  std::uint32_t* count = ids_.Find(id);
  if (count && --*count == 0) ids_.Erase(id);
}

void TzebOESelection::ItemFreed(TzebOEMailItem* item) noexcept {
  if (!ids_.Find(item->MsgId())) return;
  auto it = std::find(list_.begin(), list_.end(), item);
  if (it == list_.end()) return;
  list_.erase(it);
  CountOut(item->MsgId());
}

// Only an item whose old id is held can be in the list, so the list is searched only then.
void TzebOESelection::ItemIdChanged(const TzebOEMailItem* item, std::int32_t oldId, std::int32_t newId) {
  if (!ids_.Find(oldId) || std::find(list_.begin(), list_.end(), item) == list_.end()) return;
  CountOut(oldId);
  ++*ids_.TryEmplace(newId, 0).first;
}

void TzebOESelection::Refill() {
  Clear();
  oeapi::TOEAPIObj* api = oeApplication_ ? oeApplication_->OEAPIObj() : nullptr;
  if (api) {
    LONG id = -1;
    api->GetFirstSelectedMessageID(id);
    // The current folder is asked for every id; nothing changes the tree during the walk, so a folder id
    // that OEAPI names again is not looked up again.
    LONG folderId = 0;
    TzebOEFolder* folder = nullptr;
    bool looked = false;
    TzebOEItems* last = nullptr;  // the folder's items looked in for the previous id
    while (id != -1) {
      // Most often the folder is the same as for the previous id: its index slot loads while OEAPI answers.
      if (last) last->PrefetchMsgId(id);
      // What the explorer's CurrentFolder asks OEAPI, with the wrapper already at hand.
      LONG current = 0;
      api->GetCurrentFolderID(current);
      if (!looked || current != folderId) {
        folder = explorer_->FolderWithId(current);
        folderId = current;
        looked = true;
      }
      last = folder ? folder->MailItems() : nullptr;
      if (last)
        if (TzebOEMailItem* item = last->FindByMsgId(id)) Add(item, id);
      const LONG previous = id;
      api->GetNextSelectedMessageID(id);
      // An OEAPI that answers the same id again is not moving on: the walk would never end.
      if (id == previous) break;
    }
  }
  explorer_->DoSelectionChange();
}

}  // namespace zeb
