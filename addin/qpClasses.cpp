// The copy records and their owning list.
#include "quillpost/qpClasses.h"

#include <utility>

namespace quillpost {

// Adds records to the list that owns them and finds one by window id, front to back, so the first
// of several equal ids wins.
TQuillpostMailProperty* TQuillpostMailPropertyList::Add() {
  vcl::TOwned<TQuillpostMailProperty> entry = vcl::Create<TQuillpostMailProperty>();
  // Taken before the move empties `entry`.
  TQuillpostMailProperty* added = entry.get();
  vcl::TObjectList<TQuillpostMailProperty>::Add(std::move(entry));
  return added;
}

TQuillpostMailProperty* TQuillpostMailPropertyList::FindByMsgWndId(std::int32_t Id) const {
  for (TQuillpostMailProperty* entry : items_)
    if (entry->MsgWndId == Id) return entry;
  return nullptr;
}

}  // namespace quillpost
