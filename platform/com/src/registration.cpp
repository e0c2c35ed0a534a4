// Writing and deleting registration rows through the registry API.
#include "qp/com/registration.h"

#include <algorithm>
#include <cstdio>

#include "qp/com/result.h"
#include "qp/com/strings.h"
#include "qp/com/unique.h"

namespace qp::com {

std::string GuidString(REFGUID id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

std::vector<RegistryRow> ClassRegistryRows(const ClassRegistration& entry, const std::string& modulePath) {
  const std::string clsidKey = "CLSID\\" + GuidString(entry.clsid);
  std::vector<RegistryRow> rows = {
      {HKEY_CLASSES_ROOT, clsidKey, "", entry.description},
      {HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", "", modulePath},
  };
  if (!entry.threadingModel.empty())
    rows.push_back(
        {HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", "ThreadingModel", entry.threadingModel});
  if (!entry.progId.empty()) {
    rows.push_back({HKEY_CLASSES_ROOT, entry.progId, "", entry.description});
    rows.push_back({HKEY_CLASSES_ROOT, entry.progId + "\\Clsid", "", GuidString(entry.clsid)});
    rows.push_back({HKEY_CLASSES_ROOT, clsidKey + "\\ProgID", "", entry.progId});
  }
  if (!entry.version.empty()) rows.push_back({HKEY_CLASSES_ROOT, clsidKey + "\\Version", "", entry.version});
  if (entry.typeLib)
    rows.push_back({HKEY_CLASSES_ROOT, clsidKey + "\\TypeLib", "", GuidString(*entry.typeLib)});
  return rows;
}

void WriteRegistryRows(std::span<const RegistryRow> rows) {
  for (const RegistryRow& row : rows) {
    UniqueHKey key;
    LONG status = RegCreateKeyExA(row.root, row.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) throw ComError(HRESULT_FROM_WIN32(status), "cannot create key " + row.key);
    status = RegSetValueExA(key.get(), row.valueName.empty() ? nullptr : row.valueName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(row.data.c_str()),
                            static_cast<DWORD>(row.data.size() + 1));
    if (status != ERROR_SUCCESS)
      throw ComError(HRESULT_FROM_WIN32(status), "cannot write a value of " + row.key);
  }
}

void DeleteRegistryKeys(std::span<const RegistryRow> rows) {
  std::vector<const RegistryRow*> keys;
  for (const RegistryRow& row : rows) {
    const bool seen = std::any_of(keys.begin(), keys.end(), [&](const RegistryRow* k) {
      return k->root == row.root && SameAsciiText(k->key, row.key);
    });
    if (!seen) keys.push_back(&row);
  }
  LONG firstFailure = ERROR_SUCCESS;
  std::string failedKey;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const LONG status = RegDeleteKeyA((*it)->root, (*it)->key.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && firstFailure == ERROR_SUCCESS) {
      firstFailure = status;
      failedKey = (*it)->key;
    }
  }
  if (firstFailure != ERROR_SUCCESS)
    throw ComError(HRESULT_FROM_WIN32(firstFailure), "cannot delete key " + failedKey);
}

}  // namespace qp::com
