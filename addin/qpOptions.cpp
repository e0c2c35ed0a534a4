// TOptions: the first-start marker "StartMode" read and written through the framework's registry class.
#include "quillpost/qpOptions.h"

#include "quillpost/uConsts.h"
#include "zeb/zebAddInRegistry.h"

namespace quillpost {

TOptions::TOptions(std::string keyPath) : keyPath_(std::move(keyPath)) {
  TOptions::Load();
}

void TOptions::Load() {
  zeb::TAddInRegistry registry;
  registry.SetRootKey(rootKey_);
  if (!registry.OpenKey(keyPath_, true)) return;
  // Only the presence counts: a value of any type or content marks an earlier start.
  notFirstStart_ = registry.ValueExists(kStartModeValue);
  if (!notFirstStart_) registry.WriteInteger(kStartModeValue, 1);
  registry.CloseKey();
}

}  // namespace quillpost
