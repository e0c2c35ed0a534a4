// TzebOEItems: the mail items of one folder, their positional access, the id index and the item events.
#include <algorithm>

#include "ModelSupport.h"
#include "vcl/SysUtils.h"
#include "zeb/MailItem.h"
#include "zeb/Trace.h"

namespace zeb {

TzebOEItems::TzebOEItems(TzebOEApplication* OEApplication, TzebOEFolder* Folder)
    : oeApplication_(OEApplication), folder_(Folder) {}

// Frees the items first to last; each leaves the list in its destructor.
TzebOEItems::~TzebOEItems() {
  clearing_ = true;
  twins_.clear();
  indexed_ = false;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (TzebOEMailItem* item = slots_[i]) item->Free();
}

TzebOEMailItem* TzebOEItems::Add() {
  auto item = vcl::Create<TzebOEMailItem>(oeApplication_, this);
  item->slot_ = static_cast<std::uint32_t>(slots_.size());
  slots_.push_back(item.get());
  Index(item.get());
  return item.release();
}

TzebOEMailItem* TzebOEItems::Items(int Index) {
  if (Index < 1 || Index > Count()) vcl::ListIndexError(Index);
  if (holes_) Compact();
  return slots_[static_cast<std::size_t>(Index - 1)];
}

// Items keep their order, so the first item of an id stays the first: only its slot number changes.
void TzebOEItems::Compact() noexcept {
  std::size_t out = 0;
  for (TzebOEMailItem* item : slots_) {
    if (!item) continue;
    const auto slot = static_cast<std::uint32_t>(out);
    if (indexed_ && item->slot_ != slot) {
      std::uint32_t* first = first_.Find(item->msgId_);
      if (first && *first == item->slot_) *first = slot;
    }
    item->slot_ = slot;
    slots_[out++] = item;
  }
  slots_.resize(out);
  holes_ = 0;
}

// The index is built on the first lookup, so that building a folder costs no hashing.
TzebOEMailItem* TzebOEItems::FindByMsgId(std::int32_t Id) const {
  if (!indexed_) {
    first_.Reserve(slots_.size() - holes_);
    for (TzebOEMailItem* item : slots_)
      if (item && !first_.TryEmplace(item->msgId_, item->slot_).second) ++twins_[item->msgId_];
    indexed_ = true;
  }
  const std::uint32_t* slot = first_.Find(Id);
  return slot ? slots_[*slot] : nullptr;
}

void TzebOEItems::Index(TzebOEMailItem* item) {
  if (!indexed_) return;
  auto [first, inserted] = first_.TryEmplace(item->msgId_, item->slot_);
  if (inserted) return;
  ++twins_[item->msgId_];
  if (item->slot_ < *first) *first = item->slot_;
}

void TzebOEItems::Unindex(TzebOEMailItem* item, std::int32_t id) noexcept {
  if (!indexed_) return;
  std::uint32_t* first = first_.Find(id);
  if (!first) return;
  auto twins = twins_.find(id);
  if (slots_[*first] != item) {
    if (twins != twins_.end() && --twins->second == 0) twins_.erase(twins);
    return;
  }
  if (twins == twins_.end()) {
    first_.Erase(id);
    return;
  }
  if (--twins->second == 0) twins_.erase(twins);
  // Another item with the same id takes the place: the next one in list order.
  for (TzebOEMailItem* other : slots_) {
    if (other && other != item && other->msgId_ == id) {
      *first = other->slot_;
      return;
    }
  }
  first_.Erase(id);
}

void TzebOEItems::Unlink(TzebOEMailItem* item) noexcept {
  if (item->slot_ >= slots_.size() || slots_[item->slot_] != item) return;
  Unindex(item, item->msgId_);
  slots_[item->slot_] = nullptr;
  ++holes_;
  if (!clearing_ && holes_ > 64 && holes_ * 2 > slots_.size()) Compact();
}

void TzebOEItems::Raise(const TzebOEItemEvent& event, TzebOEMailItem* item) {
  if (!event.Assigned()) return;
  // The next access reads the changed message again, also when the handler raised.
  auto release = qp::com::MakeScopeExit([item] { item->ReleaseMessage(); });
  model::RaiseGuarded(oeApplication_, event, this, item);
}

void TzebOEItems::DoItemChange(TzebOEMailItem* Item) {
  TraceScope trace("TzebOEItems.DoItemChange");
  Raise(onItemChange_, Item);
}

void TzebOEItems::DoItemRemove(TzebOEMailItem* Item) {
  TraceScope trace("TzebOEItems.DoItemRemove");
  Raise(onItemRemove_, Item);
}

void TzebOEItems::DeleteItem(TzebOEMailItem* Item) {
  DoItemRemove(Item);
  Item->Free();
}

}  // namespace zeb
