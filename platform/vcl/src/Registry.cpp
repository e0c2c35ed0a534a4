// The registry class on top of the Win32 registry functions.
#include "vcl/Registry.h"

#include <utility>

#include "qp/com/unique.h"

namespace vcl {
namespace {

constexpr REGSAM kStandardRightsRead = 0x00020000;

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

// Appends the `count` names that enumName gives, in its order ("" for one it cannot read).
template <class EnumName>
void ReadNames(DWORD count, DWORD maxLength, std::vector<std::string>& strings, EnumName enumName) {
  for (DWORD i = 0; i < count; ++i) {
    std::string name(maxLength + 1, '\0');
    DWORD length = maxLength + 1;
    if (enumName(i, name.data(), &length) != ERROR_SUCCESS) length = 0;
    name.resize(length);
    strings.push_back(std::move(name));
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
  return currentKey_ == nullptr || !relative ? rootKey_ : currentKey_;
}

void TRegistry::ChangeKey(HKEY key, const std::string& path, bool relative) {
  std::string fullPath = currentKey_ != nullptr && relative ? currentPath_ + "\\" + path : path;
  CloseKey();
  currentKey_ = key;
  currentPath_ = std::move(fullPath);
}

HKEY TRegistry::GetKey(const std::string& key) {
  HKEY result = nullptr;
  if (RegOpenKeyExA(BaseKey(IsRelative(key)), PathOf(key).c_str(), 0, access_, &result) != ERROR_SUCCESS)
    return nullptr;
  return result;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  const bool relative = IsRelative(key);
  const std::string path = PathOf(key);
  HKEY opened = nullptr;
  LONG rc;
  if (!canCreate || path.empty()) {
    rc = RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, access_, &opened);
  } else {
    DWORD disposition = 0;
    rc = RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                         nullptr, &opened, &disposition);
  }
  if (rc != ERROR_SUCCESS) return false;
  ChangeKey(opened, path, relative);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const bool relative = IsRelative(key);
  const std::string path = PathOf(key);
  // The widest read-only rights the key grants, as the library has always tried them.
  for (REGSAM rights :
       {static_cast<REGSAM>(KEY_READ), kStandardRightsRead | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
        static_cast<REGSAM>(KEY_QUERY_VALUE)}) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, rights, &opened) == ERROR_SUCCESS) {
      access_ = rights;
      ChangeKey(opened, path, relative);
      return true;
    }
  }
  return false;
}

void TRegistry::CloseKey() {
  if (currentKey_ == nullptr) return;
  if (!lazyWrite_) RegFlushKey(currentKey_);
  RegCloseKey(currentKey_);
  currentKey_ = nullptr;
  currentPath_.clear();
}

bool TRegistry::CreateKey(const std::string& key) {
  qp::com::UniqueHKey created;
  DWORD disposition = 0;
  if (RegCreateKeyExA(BaseKey(IsRelative(key)), PathOf(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, created.put(), &disposition) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to create key %s", key));
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  if (qp::com::UniqueHKey doomed(GetKey(key)); doomed) {
    // Subkeys go first, last to first, through this object with the doomed key made current.
    const auto restore = qp::com::MakeScopeExit([this, oldKey = currentKey_] { currentKey_ = oldKey; });
    currentKey_ = doomed.get();
    TRegKeyInfo info;
    if (GetKeyInfo(info)) {
      for (DWORD i = info.NumSubKeys; i-- > 0;) {
        std::string name(info.MaxSubKeyLen + 1, '\0');
        DWORD length = info.MaxSubKeyLen + 1;
        if (RegEnumKeyExA(doomed.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS) {
          name.resize(length);
          DeleteKey(name);
        }
      }
    }
  }
  return RegDeleteKeyA(BaseKey(IsRelative(key)), PathOf(key).c_str()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
  return RegDeleteValueA(currentKey_, name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& key) {
  REGSAM oldAccess = access_;
  access_ = kStandardRightsRead | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
  const qp::com::UniqueHKey probe(GetKey(key));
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
  return RegQueryInfoKeyA(currentKey_, nullptr, nullptr, nullptr, &info.NumSubKeys, &info.MaxSubKeyLen,
                          nullptr, &info.NumValues, &info.MaxValueLen, &info.MaxDataLen, nullptr,
                          nullptr) == ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(const std::string& valueName, TRegDataInfo& info) {
  info = TRegDataInfo{};
  DWORD type = REG_NONE, size = 0;
  bool found =
      RegQueryValueExA(currentKey_, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  info.RegData = DataTypeToRegData(type);
  info.DataSize = static_cast<int>(size);
  return found;
}

int TRegistry::GetDataSize(const std::string& valueName) {
  TRegDataInfo info;
  return GetDataInfo(valueName, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const std::string& valueName) {
  TRegDataInfo info;
  return GetDataInfo(valueName, info) ? info.RegData : TRegDataType::rdUnknown;
}

void TRegistry::GetKeyNames(std::vector<std::string>& strings) {
  strings.clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  ReadNames(info.NumSubKeys, info.MaxSubKeyLen, strings, [&](DWORD i, char* name, DWORD* length) {
    return RegEnumKeyExA(currentKey_, i, name, length, nullptr, nullptr, nullptr, nullptr);
  });
}

void TRegistry::GetValueNames(std::vector<std::string>& strings) {
  strings.clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  ReadNames(info.NumValues, info.MaxValueLen, strings, [&](DWORD i, char* name, DWORD* length) {
    return RegEnumValueA(currentKey_, i, name, length, nullptr, nullptr, nullptr, nullptr);
  });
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
  if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to get data for '%s'", name));
  regData = DataTypeToRegData(type);
  return static_cast<int>(size);
}

void TRegistry::PutData(const std::string& name, const void* buffer, DWORD size, DWORD type) {
  if (RegSetValueExA(currentKey_, name.c_str(), 0, type, static_cast<const BYTE*>(buffer), size) !=
      ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", name));
}

std::string TRegistry::ReadString(const std::string& name) {
  int length = GetDataSize(name);
  if (length <= 0) return std::string();
  std::string result(static_cast<size_t>(length), '\0');
  TRegDataType regData;
  GetData(name, result.data(), static_cast<DWORD>(length), regData);
  if (regData != TRegDataType::rdString && regData != TRegDataType::rdExpandString) ReadError(name);
  if (const size_t end = result.find('\0'); end != std::string::npos) result.resize(end);
  return result;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<DWORD>(value.size() + 1), REG_EXPAND_SZ);
}

int TRegistry::ReadInteger(const std::string& name) {
  int32_t result = 0;
  TRegDataType regData;
  GetData(name, &result, sizeof result, regData);
  if (regData != TRegDataType::rdInteger) ReadError(name);
  return result;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  int32_t data = value;
  PutData(name, &data, sizeof data, REG_DWORD);
}

bool TRegistry::ReadBool(const std::string& name) {
  return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

}  // namespace vcl
