// TzebOEItems: the mail items of one folder, their positional access, the id index and the item events.
#include <algorithm>

#include "ModelSupport.h"
#include "vcl/SysUtils.h"
#include "zeb/MailItem.h"
#include "zeb/Trace.h"

namespace zeb {
namespace {
constexpr char kDoItemChange[] = "TzebOEItems.DoItemChange";
constexpr char kDoItemRemove[] = "TzebOEItems.DoItemRemove";
}  // namespace

TzebOEItems::TzebOEItems(TzebOEApplication* OEApplication, TzebOEFolder* Folder)
    : oeApplication_(OEApplication), folder_(Folder) {}

std::int32_t TzebOEItems::Slot::Id() const noexcept {
  if (bits_ & 1) return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits_ >> 32));
  return Item()->MsgId();
}

// Frees the items first to last; each leaves the list in its destructor. Items never made need nothing.
TzebOEItems::~TzebOEItems() {
  clearing_ = true;
  twins_.clear();
  indexed_ = false;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (TzebOEMailItem* item = slots_[i].Item()) item->Free();
}

TzebOEMailItem* TzebOEItems::Add() {
  AddId(0);
  return MakeItem(slots_.size() - 1);
}

void TzebOEItems::AddId(std::int32_t id) {
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  slots_.push_back(Slot::Unmade(id));
  Index(id, slot);
}

TzebOEMailItem* TzebOEItems::MakeItem(std::size_t slot) const {
  Slot& entry = slots_[slot];
  if (TzebOEMailItem* item = entry.Item()) return item;
  auto item = vcl::Create<TzebOEMailItem>(oeApplication_, const_cast<TzebOEItems*>(this));
  item->msgId_ = entry.Id();
  item->slot_ = static_cast<std::uint32_t>(slot);
  entry = Slot::Of(item.get());
  return item.release();
}

TzebOEMailItem* TzebOEItems::Items(int Index) {
  if (Index < 1 || Index > Count()) vcl::ListIndexError(Index);
  if (holes_) Compact();
  return MakeItem(static_cast<std::size_t>(Index - 1));
}

// Items keep their order, so the first item of an id stays the first: only its slot number changes.
void TzebOEItems::Compact() noexcept {
  std::size_t out = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot entry = slots_[i];
    if (entry.Freed()) continue;
    const auto slot = static_cast<std::uint32_t>(out);
    if (indexed_ && i != out) {
      std::uint32_t* first = first_.Find(entry.Id());
      if (first && *first == i) *first = slot;
    }
    if (TzebOEMailItem* item = entry.Item()) item->slot_ = slot;
    slots_[out++] = entry;
  }
  slots_.resize(out);
  holes_ = 0;
}

// The index is built on the first lookup, so that building a folder costs no hashing.
void TzebOEItems::BuildIndex() const {
  first_.Reserve(slots_.size() - holes_);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot entry = slots_[i];
    if (entry.Freed()) continue;
    const std::int32_t id = entry.Id();
    if (!first_.TryEmplace(id, static_cast<std::uint32_t>(i)).second) ++twins_[id];
  }
  indexed_ = true;
}

const std::uint32_t* TzebOEItems::FirstSlot(std::int32_t id) const {
  if (!indexed_) BuildIndex();
  return first_.Find(id);
}

TzebOEMailItem* TzebOEItems::FindByMsgId(std::int32_t Id) const {
  const std::uint32_t* slot = FirstSlot(Id);
  return slot ? MakeItem(*slot) : nullptr;
}

TzebOEMailItem* TzebOEItems::FindByMsgId(std::int32_t Id, bool make, bool& held) const {
  const std::uint32_t* slot = FirstSlot(Id);
  held = slot != nullptr;
  if (!slot) return nullptr;
  return make ? MakeItem(*slot) : slots_[*slot].Item();
}

void TzebOEItems::Index(std::int32_t id, std::uint32_t slot) {
  if (!indexed_) return;
  auto [first, inserted] = first_.TryEmplace(id, slot);
  if (inserted) return;
  ++twins_[id];
  if (slot < *first) *first = slot;
}

void TzebOEItems::Unindex(std::uint32_t slot, std::int32_t id) noexcept {
  if (!indexed_) return;
  std::uint32_t* first = first_.Find(id);
  if (!first) return;
  auto twins = twins_.find(id);
  if (*first != slot) {
    if (twins != twins_.end() && --twins->second == 0) twins_.erase(twins);
    return;
  }
  if (twins == twins_.end()) {
    first_.Erase(id);
    return;
  }
  if (--twins->second == 0) twins_.erase(twins);
  // Another item with the same id takes the place: the next one in list order.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot other = slots_[i];
    if (i != slot && !other.Freed() && other.Id() == id) {
      *first = static_cast<std::uint32_t>(i);
      return;
    }
  }
  first_.Erase(id);
}

void TzebOEItems::Unlink(TzebOEMailItem* item) noexcept {
  if (item->slot_ >= slots_.size() || slots_[item->slot_].Item() != item) return;
  RemoveSlot(item->slot_, item->msgId_);
}

void TzebOEItems::RemoveSlot(std::uint32_t slot, std::int32_t id) noexcept {
  Unindex(slot, id);
  slots_[slot] = Slot();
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
  TraceScope trace(kDoItemChange);
  Raise(onItemChange_, Item);
}

void TzebOEItems::DoItemRemove(TzebOEMailItem* Item) {
  TraceScope trace(kDoItemRemove);
  Raise(onItemRemove_, Item);
}

void TzebOEItems::DeleteItem(TzebOEMailItem* Item) {
  DoItemRemove(Item);
  Item->Free();
}

bool TzebOEItems::DeleteByMsgId(std::int32_t Id) {
  bool held = false;
  if (TzebOEMailItem* item = FindByMsgId(Id, onItemRemove_.Assigned(), held)) {
    DeleteItem(item);
    return true;
  }
  if (!held) return false;
  // Not made and no handler: the announcement has nobody to reach.
  { TraceScope trace(kDoItemRemove); }
  RemoveSlot(*first_.Find(Id), Id);
  return true;
}

}  // namespace zeb
