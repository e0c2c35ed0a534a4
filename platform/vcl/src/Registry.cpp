// The registry class on top of the Win32 registry functions.
#include "vcl/Registry.h"

#include <utility>

namespace vcl {
namespace {

constexpr REGSAM kStandardRightsRead = 0x00020000;

bool IsRelative(const std::string& key) {
  return key.empty() || key.front() != '\\';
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
  return currentKey_ == nullptr || !relative ? rootKey_ : currentKey_;
}

void TRegistry::ChangeKey(HKEY key, std::string path) {
  CloseKey();
  currentKey_ = key;
  currentPath_ = std::move(path);
}

HKEY TRegistry::GetKey(const std::string& key) {
  bool relative = IsRelative(key);
  std::string path = relative ? key : key.substr(1);
  HKEY result = nullptr;
  if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, access_, &result) != ERROR_SUCCESS) return nullptr;
  return result;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  bool relative = IsRelative(key);
  std::string path = relative ? key : key.substr(1);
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
  if (currentKey_ != nullptr && relative) path = currentPath_ + "\\" + path;
  ChangeKey(opened, std::move(path));
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  bool relative = IsRelative(key);
  std::string path = relative ? key : key.substr(1);
  // The widest read-only rights the key grants, as the library has always tried them.
  for (REGSAM rights :
       {static_cast<REGSAM>(KEY_READ), kStandardRightsRead | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
        static_cast<REGSAM>(KEY_QUERY_VALUE)}) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(BaseKey(relative), path.c_str(), 0, rights, &opened) == ERROR_SUCCESS) {
      access_ = rights;
      if (currentKey_ != nullptr && relative) path = currentPath_ + "\\" + path;
      ChangeKey(opened, std::move(path));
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
  bool relative = IsRelative(key);
  std::string path = relative ? key : key.substr(1);
  HKEY created = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(BaseKey(relative), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &created, &disposition) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to create key %s", key));
  RegCloseKey(created);
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  bool relative = IsRelative(key);
  std::string path = relative ? key : key.substr(1);
  HKEY oldKey = currentKey_;
  HKEY doomed = GetKey(key);
  if (doomed != nullptr) {
    // Subkeys go first, last to first, through this object with the doomed key made current.
    currentKey_ = doomed;
    try {
      TRegKeyInfo info;
      if (GetKeyInfo(info)) {
        for (DWORD i = info.NumSubKeys; i-- > 0;) {
          std::string name(info.MaxSubKeyLen + 1, '\0');
          DWORD length = info.MaxSubKeyLen + 1;
          if (RegEnumKeyExA(doomed, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
              ERROR_SUCCESS) {
            name.resize(length);
            DeleteKey(name);
          }
        }
      }
    } catch (...) {
      currentKey_ = oldKey;
      RegCloseKey(doomed);
      throw;
    }
    currentKey_ = oldKey;
    RegCloseKey(doomed);
  }
  return RegDeleteKeyA(BaseKey(relative), path.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
  return RegDeleteValueA(currentKey_, name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& key) {
  REGSAM oldAccess = access_;
  access_ = kStandardRightsRead | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
  HKEY probe = GetKey(key);
  access_ = oldAccess;
  if (probe == nullptr) return false;
  RegCloseKey(probe);
  return true;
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
  for (DWORD i = 0; i < info.NumSubKeys; ++i) {
    std::string name(info.MaxSubKeyLen + 1, '\0');
    DWORD length = info.MaxSubKeyLen + 1;
    if (RegEnumKeyExA(currentKey_, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      length = 0;
    name.resize(length);
    strings.push_back(std::move(name));
  }
}

void TRegistry::GetValueNames(std::vector<std::string>& strings) {
  strings.clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  for (DWORD i = 0; i < info.NumValues; ++i) {
    std::string name(info.MaxValueLen + 1, '\0');
    DWORD length = info.MaxValueLen + 1;
    if (RegEnumValueA(currentKey_, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      length = 0;
    name.resize(length);
    strings.push_back(std::move(name));
  }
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
  result.resize(result.find('\0') == std::string::npos ? result.size() : result.find('\0'));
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
