// Registration rows of classes and type libraries, written and deleted through the registry API.
#include "qp/com/registration.h"

#include <algorithm>
#include <cstdio>

#include "qp/com/com_ptr.h"
#include "qp/com/result.h"
#include "qp/com/strings.h"
#include "qp/com/unique.h"

namespace qp::com {
namespace {

// Version and locale key names are hexadecimal, as Windows writes them.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Accepts both separators and drops the last one: "C:\app\x.dll" gives "C:\app", and a bare file
// name gives an empty string.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string AnsiOf(BSTR text) {
  return WideToAnsi(BstrToU16(text));
}

// The universal marshaler, proxy of every automation interface.
constexpr GUID kAutomationMarshaler = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace

// The prefix ends in a backslash, so that callers can append a relative key directly.
// HKEY_CLASSES_ROOT is already the classes root and needs none.
ClassesKey ClassesKeyOf(RegistrationScope scope) {
  if (scope == RegistrationScope::CurrentUser) return {HKEY_CURRENT_USER, "Software\\Classes\\"};
  return {HKEY_CLASSES_ROOT, ""};
}

// A null or empty command line means all users. Other text that matches neither word gives
// nullopt, so the caller can tell an unknown argument from a default.
std::optional<RegistrationScope> InstallScope(LPCWSTR commandLine) {
  const std::u16string text = commandLine ? ToU16(commandLine) : std::u16string();
  if (text.empty() || SameAsciiText(WideToAnsi(text), "all")) return RegistrationScope::AllUsers;
  if (SameAsciiText(WideToAnsi(text), "user")) return RegistrationScope::CurrentUser;
  return std::nullopt;
}

std::string GuidString(REFGUID id) {
  // The text takes 38 characters, 32 digits with 4 hyphens and 2 braces, plus the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

// Lists each parent key before its subkeys, because DeleteRegistryKeys walks the rows backwards.
// Optional parts of the entry that are empty produce no row.
std::vector<RegistryRow> ClassRegistryRows(const ClassRegistration& entry, const std::string& modulePath,
                                           RegistrationScope scope) {
  const ClassesKey classes = ClassesKeyOf(scope);
  std::vector<RegistryRow> rows;
  auto row = [&](const std::string& key, const std::string& name, const std::string& data) {
    rows.push_back({classes.root, classes.prefix + key, name, data});
  };
  const std::string clsidKey = "CLSID\\" + GuidString(entry.clsid);
  row(clsidKey, "", entry.description);
  row(clsidKey + "\\InprocServer32", "", modulePath);
  // Without this value COM treats the class as single-threaded and creates its objects in the main
  // apartment, so an empty model is left out rather than written as an empty string.
  if (!entry.threadingModel.empty())
    row(clsidKey + "\\InprocServer32", "ThreadingModel", entry.threadingModel);
  // ProgID and CLSID refer to each other, so lookups work in both directions.
  if (!entry.progId.empty()) {
    row(entry.progId, "", entry.description);
    row(entry.progId + "\\Clsid", "", GuidString(entry.clsid));
    row(clsidKey + "\\ProgID", "", entry.progId);
  }
  if (!entry.version.empty()) row(clsidKey + "\\Version", "", entry.version);
  if (entry.typeLib) row(clsidKey + "\\TypeLib", "", GuidString(*entry.typeLib));
  return rows;
}

// Builds the rows from the library's own attributes, with parents before subkeys as in
// ClassRegistryRows. Any failing type library call throws, so the caller gets the complete list or
// none.
std::vector<RegistryRow> TypeLibRegistryRows(ITypeLib* library, const std::string& path,
                                             RegistrationScope scope) {
  TLIBATTR* attr = nullptr;
  ThrowIfFailed(library->GetLibAttr(&attr));
  // The structure belongs to the library. Copying it allows the release right away, before a later
  // call can throw and leak it.
  const TLIBATTR lib = *attr;
  library->ReleaseTLibAttr(attr);
  UniqueBstr doc;
  // Index -1 asks for the documentation of the library itself instead of one of its types.
  ThrowIfFailed(library->GetDocumentation(-1, nullptr, doc.put(), nullptr, nullptr));

  const ClassesKey classes = ClassesKeyOf(scope);
  std::vector<RegistryRow> rows;
  auto row = [&](const std::string& key, const std::string& name, const std::string& data) {
    rows.push_back({classes.root, classes.prefix + key, name, data});
  };
  // Adds a row for a key without a value. RegCreateKeyExA would create such a parent on its own,
  // but deletion removes only keys that have a row.
  auto key = [&](const std::string& name) {
    rows.push_back({classes.root, classes.prefix + name, "", "", true});
  };
  const std::string libid = GuidString(lib.guid);
  // Both parts are hexadecimal: version 1.10 becomes "1.a".
  const std::string version = Hex(lib.wMajorVerNum) + "." + Hex(lib.wMinorVerNum);
  const std::string base = "TypeLib\\" + libid + "\\" + version;
  key("TypeLib\\" + libid);
  row(base, "", AnsiOf(doc.get()));
  key(base + "\\" + Hex(lib.lcid));
  row(base + "\\" + Hex(lib.lcid) + "\\" + (lib.syskind == SYS_WIN64 ? "win64" : "win32"), "", path);
  // Only these three flags are stored, as a decimal number. Flags of 10, control plus
  // has-disk-image, are written as "2".
  row(base + "\\FLAGS", "",
      std::to_string(lib.wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN)));
  row(base + "\\HELPDIR", "", Folder(path));

  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info;
    ThrowIfFailed(library->GetTypeInfo(i, info.put()));
    TYPEATTR* type = nullptr;
    ThrowIfFailed(info->GetTypeAttr(&type));
    // Copied for the same reason as the library attributes: the release must not depend on the
    // calls that follow.
    const TYPEATTR typeAttr = *type;
    info->ReleaseTypeAttr(type);
    // The automation marshaler works from type information and handles only automation-compatible
    // interfaces. A plain custom interface gets no rows here, since they would direct its
    // marshaling to a proxy that cannot serve it.
    const bool automation = typeAttr.typekind == TKIND_DISPATCH ||
                            (typeAttr.typekind == TKIND_INTERFACE &&
                             (typeAttr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
    if (!automation) continue;
    UniqueBstr name;
    ThrowIfFailed(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr));
    const std::string interfaceKey = "Interface\\" + GuidString(typeAttr.guid);
    row(interfaceKey, "", AnsiOf(name.get()));
    row(interfaceKey + "\\ProxyStubClsid", "", GuidString(kAutomationMarshaler));
    row(interfaceKey + "\\ProxyStubClsid32", "", GuidString(kAutomationMarshaler));
    row(interfaceKey + "\\TypeLib", "", libid);
    // The marshaler finds the type library by libid and version, so this text must equal the
    // version key built above.
    row(interfaceKey + "\\TypeLib", "Version", version);
  }
  return rows;
}

// Writes in the given order and throws at the first failure; rows written before it stay in the
// registry.
void WriteRegistryRows(std::span<const RegistryRow> rows) {
  for (const RegistryRow& row : rows) {
    UniqueHKey key;
    LONG status = RegCreateKeyExA(row.root, row.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) throw ComError(HRESULT_FROM_WIN32(status), "cannot create key " + row.key);
    if (row.keyOnly) continue;
    // A null name addresses the key's default value. The size includes the terminator, which
    // REG_SZ data must count: "Both" is written with 5 bytes.
    status = RegSetValueExA(key.get(), row.valueName.empty() ? nullptr : row.valueName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(row.data.c_str()),
                            static_cast<DWORD>(row.data.size() + 1));
    if (status != ERROR_SUCCESS)
      throw ComError(HRESULT_FROM_WIN32(status), "cannot write a value of " + row.key);
  }
}

// Deletes every key named by the rows once, even if several rows hold values of it, as
// InprocServer32 does with its path and ThreadingModel.
void DeleteRegistryKeys(std::span<const RegistryRow> rows) {
  // These point into rows, which stays alive and unchanged during the call.
  std::vector<const RegistryRow*> keys;
  for (const RegistryRow& row : rows) {
    const bool seen = std::any_of(keys.begin(), keys.end(), [&](const RegistryRow* k) {
      return k->root == row.root && SameAsciiText(k->key, row.key);
    });
    if (!seen) keys.push_back(&row);
  }
  LONG firstFailure = ERROR_SUCCESS;
  std::string failedKey;
  // RegDeleteKeyA refuses a key that still has subkeys, so the order is reversed to reach children
  // before their parents.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const LONG status = RegDeleteKeyA((*it)->root, (*it)->key.c_str());
    // An absent key counts as deleted, so a repeated or partial unregistration succeeds. Other
    // failures do not stop the loop; the first one is kept and thrown at the end.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && firstFailure == ERROR_SUCCESS) {
      firstFailure = status;
      failedKey = (*it)->key;
    }
  }
  if (firstFailure != ERROR_SUCCESS)
    throw ComError(HRESULT_FROM_WIN32(firstFailure), "cannot delete key " + failedKey);
}

}  // namespace qp::com
