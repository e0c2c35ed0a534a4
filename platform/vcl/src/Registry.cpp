// The registry class on top of the Win32 registry functions.
#include "vcl/Registry.h"

#include <utility>

#include "qp/com/registry.h"

namespace vcl {
namespace {

constexpr REGSAM kStandardRightsRead = 0x00020000;

// An empty key counts as relative, so it stands for the current key, or for the root key when none
// is open.
bool IsRelative(const std::string& key) {
  return key.empty() || key.front() != '\\';
}

// The key's path below the key it is relative to (without the leading backslash of a root path).
std::string PathOf(const std::string& key) {
  return IsRelative(key) ? key : key.substr(1);
}

TRegDataType DataTypeToRegData(DWORD type) {
  switch (type) {
    case REG_SZ:
      return TRegDataType::rdString;
    case REG_EXPAND_SZ:
      return TRegDataType::rdExpandString;
    case REG_DWORD:
      return TRegDataType::rdInteger;
    case REG_BINARY:
      return TRegDataType::rdBinary;
    default:
      return TRegDataType::rdUnknown;
  }
}

[[noreturn]] void ReadError(const std::string& name) {
  throw ERegistryException(Format("Invalid data type for '%s'", name));
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry() {
  CloseKey();
}

void TRegistry::SetRootKey(HKEY rootKey) {
  if (rootKey_ == rootKey) return;
  rootKey_ = rootKey;
  CloseKey();
}

HKEY TRegistry::BaseKey(bool relative) const {
  return !currentKey_ || !relative ? rootKey_ : currentKey_.get();
}

void TRegistry::ChangeKey(qp::com::UniqueHKey key, const std::string& path, bool relative) {
  // Must be built before CloseKey, which clears currentPath_. With Software open, the relative key
  // App gives Software\App; the key \Software\App arrives here as Software\App with relative false
  // and replaces the path.
  std::string fullPath = currentKey_ && relative ? currentPath_ + "\\" + path : path;
  CloseKey();
  currentKey_ = std::move(key);
  currentPath_ = std::move(fullPath);
}

qp::com::UniqueHKey TRegistry::GetKey(const std::string& key) {
  return qp::com::reg::TryOpenKey(BaseKey(IsRelative(key)), PathOf(key), access_);
}

// On failure the current key and path stay as they were, because ChangeKey runs only once the new
// handle exists.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  const bool relative = IsRelative(key);
  const std::string path = PathOf(key);
  // An empty path names an existing base key, so it is opened even when canCreate is set. The old
  // current key must still be open here, as a relative path is resolved through it.
  qp::com::UniqueHKey opened = !canCreate || path.empty()
                                   ? qp::com::reg::TryOpenKey(BaseKey(relative), path, access_)
                                   : qp::com::reg::TryCreateKey(BaseKey(relative), path, access_);
  if (!opened) return false;
  ChangeKey(std::move(opened), path, relative);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const bool relative = IsRelative(key);
  const std::string path = PathOf(key);
  // The widest read-only rights the key grants, as the library has always tried them.
  for (REGSAM rights :
       {static_cast<REGSAM>(KEY_READ), kStandardRightsRead | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
        static_cast<REGSAM>(KEY_QUERY_VALUE)}) {
    if (auto opened = qp::com::reg::TryOpenKey(BaseKey(relative), path, rights)) {
      // The rights that worked become the object's access, so later GetKey and OpenKey calls ask
      // for no more than these. A failed call leaves access_ alone.
      access_ = rights;
      ChangeKey(std::move(opened), path, relative);
      return true;
    }
  }
  return false;
}

void TRegistry::CloseKey() {
  if (!currentKey_) return;
  // RegFlushKey waits until the changes are on disk; with lazyWrite_ set the system writes them in
  // its own time.
  if (!lazyWrite_) RegFlushKey(currentKey_.get());
  currentKey_.reset();
  currentPath_.clear();
}

// The new handle is a temporary that closes at once, so the current key does not change. Failure
// throws; false is not returned.
bool TRegistry::CreateKey(const std::string& key) {
  if (!qp::com::reg::TryCreateKey(BaseKey(IsRelative(key)), PathOf(key), KEY_ALL_ACCESS))
    throw ERegistryException(Format("Failed to create key %s", key));
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  if (qp::com::UniqueHKey doomed = GetKey(key)) {
    // Subkeys go first, last to first, through this object with the doomed key made current.
    currentKey_.swap(doomed);
    // While swapped, doomed holds the caller's current key, and the recursive DeleteKey calls
    // resolve the plain subkey names below the key being deleted. The guard swaps back on leaving
    // the block, also when something throws.
    const auto restore = qp::com::MakeScopeExit([&] { currentKey_.swap(doomed); });
    const std::vector<std::string> names = GetKeyNames();
    for (auto name = names.rbegin(); name != names.rend(); ++name) DeleteKey(*name);
  }
  // RegDeleteKeyA refuses a key that still has subkeys, so a failed recursive delete, whose result
  // is ignored above, shows up here as false. The key is resolved against the restored current
  // key.
  return RegDeleteKeyA(BaseKey(IsRelative(key)), PathOf(key).c_str()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
  return RegDeleteValueA(currentKey_.get(), name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& key) {
  // GetKey opens with access_, so it is replaced by read rights for the probe and then put back; a
  // key the caller may only read is thus still found.
  REGSAM oldAccess = access_;
  access_ = kStandardRightsRead | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
  const qp::com::UniqueHKey probe = GetKey(key);
  access_ = oldAccess;
  return static_cast<bool>(probe);
}

bool TRegistry::ValueExists(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

bool TRegistry::HasSubKeys() {
  TRegKeyInfo info;
  return GetKeyInfo(info) && info.NumSubKeys > 0;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
  info = TRegKeyInfo{};
  return RegQueryInfoKeyA(currentKey_.get(), nullptr, nullptr, nullptr, &info.NumSubKeys, &info.MaxSubKeyLen,
                          nullptr, &info.NumValues, &info.MaxValueLen, &info.MaxDataLen, nullptr,
                          nullptr) == ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(const std::string& valueName, TRegDataInfo& info) {
  info = TRegDataInfo{};
  DWORD type = REG_NONE, size = 0;
  // With no data buffer the call succeeds and reports just type and size. For a missing value they
  // stay REG_NONE and 0, giving rdUnknown.
  bool found =
      RegQueryValueExA(currentKey_.get(), valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  info.RegData = DataTypeToRegData(type);
  info.DataSize = static_cast<int>(size);
  return found;
}

int TRegistry::GetDataSize(const std::string& valueName) {
  TRegDataInfo info;
  // -1 marks a missing value, as 0 is a valid size for an empty one.
  return GetDataInfo(valueName, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const std::string& valueName) {
  TRegDataInfo info;
  return GetDataInfo(valueName, info) ? info.RegData : TRegDataType::rdUnknown;
}

void TRegistry::GetKeyNames(std::vector<std::string>& strings) {
  strings = qp::com::reg::SubkeyNames<char>(currentKey_.get());
}

void TRegistry::GetValueNames(std::vector<std::string>& strings) {
  strings = qp::com::reg::ValueNames<char>(currentKey_.get());
}

std::vector<std::string> TRegistry::GetKeyNames() {
  std::vector<std::string> names;
  GetKeyNames(names);
  return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
  std::vector<std::string> names;
  GetValueNames(names);
  return names;
}

int TRegistry::GetData(const std::string& name, void* buffer, DWORD size, TRegDataType& regData) {
  DWORD type = REG_NONE;
  // A value larger than the buffer makes the query fail with ERROR_MORE_DATA and so throws;
  // nothing is truncated.
  if (RegQueryValueExA(currentKey_.get(), name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to get data for '%s'", name));
  regData = DataTypeToRegData(type);
  return static_cast<int>(size);
}

void TRegistry::PutData(const std::string& name, const void* buffer, DWORD size, DWORD type) {
  if (RegSetValueExA(currentKey_.get(), name.c_str(), 0, type, static_cast<const BYTE*>(buffer), size) !=
      ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", name));
}

std::string TRegistry::ReadString(const std::string& name) {
  auto value = qp::com::reg::TryGetValue(currentKey_.get(), name);
  // A missing value reads as an empty string, while one that StringOf cannot turn into text
  // throws.
  if (!value || value->data.empty()) return std::string();
  auto text = qp::com::reg::StringOf(*value);
  if (!text) ReadError(name);
  return *text;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The size counts the terminating zero: abc is stored as 4 bytes.
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_EXPAND_SZ);
}

int TRegistry::ReadInteger(const std::string& name) {
  int32_t result = 0;
  TRegDataType regData;
  GetData(name, &result, sizeof result, regData);
  // Four bytes of REG_BINARY fit the buffer and pass GetData, so the type needs its own check.
  if (regData != TRegDataType::rdInteger) ReadError(name);
  return result;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  int32_t data = value;
  PutData(name, &data, sizeof data, REG_DWORD);
}

bool TRegistry::ReadBool(const std::string& name) {
  // Any nonzero number is true; a missing value throws from GetData instead of reading as false.
  return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

}  // namespace vcl
