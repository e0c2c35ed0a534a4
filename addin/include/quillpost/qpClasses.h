// The records through which the add-in follows the copies it made until their windows send or close them.
#pragma once

#include <cstdint>

#include "vcl/Contnrs.h"

namespace quillpost {

// One copy: the folder that holds it, its id, and the message window that shows it once there is one.
class TQuillpostMailProperty : public vcl::TObject {
 public:
  bool AwaitingWindow = true;
  std::int32_t MsgWndId = 0;
  std::int32_t MsgId = 0;
  std::int32_t FolderId = 0;
};

// Owns its records: Remove and Clear free them.
class TQuillpostMailPropertyList : public vcl::TObjectList<TQuillpostMailProperty> {
 public:
  TQuillpostMailPropertyList() : vcl::TObjectList<TQuillpostMailProperty>(true) {}

  // A new record with the initial values, appended.
  TQuillpostMailProperty* Add();
  // The first record, in list order, for that message window; nullptr when none.
  TQuillpostMailProperty* FindByMsgWndId(std::int32_t Id) const;
};

}  // namespace quillpost
