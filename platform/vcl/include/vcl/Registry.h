// The registry class: a current key below a root key, with typed reads and writes of its values.
#pragma once

#include <winapi.h>

#include <string>
#include <vector>

#include "qp/com/unique.h"
#include "vcl/SysUtils.h"

namespace vcl {

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegKeyInfo {
  DWORD NumSubKeys = 0;
  DWORD MaxSubKeyLen = 0;
  DWORD NumValues = 0;
  DWORD MaxValueLen = 0;
  DWORD MaxDataLen = 0;
};

struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::rdUnknown;
  int DataSize = 0;
};

// Paths are relative to the current key unless they begin with a backslash (then relative to the root).
// Opening and testing answer false on failure; reading and writing values raise ERegistryException.
// Texts are ANSI (Windows-1252).
class TRegistry {
 public:
  TRegistry();  // root HKEY_CURRENT_USER, access KEY_ALL_ACCESS
  explicit TRegistry(REGSAM access);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  virtual ~TRegistry();  // closes the current key

  HKEY RootKey() const noexcept { return rootKey_; }
  void SetRootKey(HKEY rootKey);  // a different root closes the current key
  REGSAM Access() const noexcept { return access_; }
  void SetAccess(REGSAM access) noexcept { access_ = access; }
  HKEY CurrentKey() const noexcept { return currentKey_.get(); }
  const std::string& CurrentPath() const noexcept { return currentPath_; }
  bool LazyWrite() const noexcept { return lazyWrite_; }
  void SetLazyWrite(bool lazyWrite) noexcept { lazyWrite_ = lazyWrite; }

  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);  // sets Access to the rights it opened with
  void CloseKey();
  bool CreateKey(const std::string& key);  // raises "Failed to create key %s"
  bool DeleteKey(const std::string& key);  // with all its subkeys
  bool DeleteValue(const std::string& name);
  bool KeyExists(const std::string& key);
  bool ValueExists(const std::string& name);
  bool HasSubKeys();
  bool GetKeyInfo(TRegKeyInfo& info);
  bool GetDataInfo(const std::string& valueName, TRegDataInfo& info);
  int GetDataSize(const std::string& valueName);  // -1 when the value is missing
  TRegDataType GetDataType(const std::string& valueName);
  void GetKeyNames(std::vector<std::string>& strings);  // in the registry's order
  void GetValueNames(std::vector<std::string>& strings);
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  // ReadString answers "" for a missing value and raises "Invalid data type for '%s'" for a non-string one.
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name,
                   const std::string& value);  // raises "Failed to set data for '%s'"
  void WriteExpandString(const std::string& name, const std::string& value);
  // ReadInteger raises "Failed to get data for '%s'" when the value is missing or does not fit, and
  // "Invalid data type for '%s'" when it is of another type.
  int ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, int value);
  bool ReadBool(const std::string& name);  // ReadInteger(name) != 0
  void WriteBool(const std::string& name, bool value);

 private:
  HKEY BaseKey(bool relative) const;
  qp::com::UniqueHKey GetKey(const std::string& key);  // opened with Access, or empty
  // Makes `key` current; `path` is relative to the current path when `relative`.
  void ChangeKey(qp::com::UniqueHKey key, const std::string& path, bool relative);
  int GetData(const std::string& name, void* buffer, DWORD size, TRegDataType& regData);
  void PutData(const std::string& name, const void* buffer, DWORD size, DWORD type);

  HKEY rootKey_ = HKEY_CURRENT_USER;
  qp::com::UniqueHKey currentKey_;
  std::string currentPath_;
  REGSAM access_ = KEY_ALL_ACCESS;
  bool lazyWrite_ = true;
};

}  // namespace vcl
