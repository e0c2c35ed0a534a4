// TOptions: the add-in's persisted first-start marker under the current user's registry root.
#pragma once

#include <winapi.h>

#include <string>

#include "vcl/System.h"

namespace quillpost {

class TOptions : public vcl::TObject {
 public:
  // Stores the key path, takes HKEY_CURRENT_USER as the root and loads at once. Registry errors raised
  // while loading pass on to the caller.
  explicit TOptions(std::string keyPath);

  const std::string& KeyPath() const noexcept { return keyPath_; }
  HKEY RootKey() const noexcept { return rootKey_; }
  // True when "StartMode" already existed under the key when the options were loaded.
  bool NotFirstStart() const noexcept { return notFirstStart_; }

 protected:
  // Opens (or creates) the key, notes whether "StartMode" exists and writes it (1, REG_DWORD) when not.
  // A key that can be neither opened nor created leaves a first start and writes nothing.
  virtual void Load();

 private:
  std::string keyPath_;
  HKEY rootKey_ = HKEY_CURRENT_USER;
  bool notFirstStart_ = false;
};

}  // namespace quillpost
