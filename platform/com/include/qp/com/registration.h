// Class and type-library registration as a table of registry rows, for all users or for the current user:
// writing them, and deleting their keys leaves first.
#pragma once

#include <winapi.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qp::com {

// One string value: root\key, value name ("" is the key's default value), data. ANSI (system code page).
// A key-only row creates the key and writes no value (a key between others that deletion must also remove).
struct RegistryRow {
  HKEY root;
  std::string key;
  std::string valueName;
  std::string data;
  bool keyOnly = false;
};

// For whom a server registers. All users: below HKEY_CLASSES_ROOT, whose new keys go to the machine's classes
// (administrator rights on Windows). The current user: below HKEY_CURRENT_USER\Software\Classes, which
// HKEY_CLASSES_ROOT shows over the machine's classes.
enum class RegistrationScope { AllUsers, CurrentUser };

// Where a scope's class keys go: the root and the path that precedes every key name.
struct ClassesKey {
  HKEY root;
  std::string prefix;  // "" or "Software\\Classes\\"
};
ClassesKey ClassesKeyOf(RegistrationScope scope);

// The scope a DllInstall command line names: "user" (any case) the current user; null, empty or "all" all
// users; nothing for anything else.
std::optional<RegistrationScope> InstallScope(LPCWSTR commandLine);

// "{82856651-DD6C-4B34-87DF-35143F8ACD67}" (upper-case hex, in braces).
std::string GuidString(REFGUID id);

// What a class registers: its rows follow from these.
struct ClassRegistration {
  CLSID clsid;
  std::string progId;  // no ProgID keys when empty
  std::string description;
  std::string threadingModel = "Apartment";  // no ThreadingModel value when empty
  std::string version;                       // "1.0"; no Version key when empty
  std::optional<GUID> typeLib;               // no TypeLib key when absent
};

// The rows of one class, in this order: CLSID\{clsid} (description), its InprocServer32 (module path,
// ThreadingModel), {ProgID} (description), {ProgID}\Clsid, CLSID\{clsid}\ProgID, \Version, \TypeLib.
std::vector<RegistryRow> ClassRegistryRows(const ClassRegistration& entry, const std::string& modulePath,
                                           RegistrationScope scope = RegistrationScope::AllUsers);

// The keys the standard registration of a type library writes: TypeLib\{libid}\{major.minor} (the library's
// documentation) with \{lcid}\win32 (the file), \FLAGS and \HELPDIR (the file's folder), then for every
// automation interface Interface\{iid} (its name) with \ProxyStubClsid, \ProxyStubClsid32 (the automation
// marshaler) and \TypeLib (the libid, and Version). Written by hand for the current user: some systems'
// RegisterTypeLibForUser registers for all users. Throws ComError when the library cannot be read.
std::vector<RegistryRow> TypeLibRegistryRows(ITypeLib* library, const std::string& path,
                                             RegistrationScope scope);

// Writes every row (creating keys). Throws ComError (HRESULT_FROM_WIN32 of the registry status) at the first
// row that fails; the rows before it stay written.
void WriteRegistryRows(std::span<const RegistryRow> rows);
// Deletes the keys the rows name (a key once, its name compared without case), in reverse order of first
// appearance, so subkeys go before their parents. Missing keys are skipped; any other failure throws
// ComError after the remaining keys were tried.
void DeleteRegistryKeys(std::span<const RegistryRow> rows);

}  // namespace qp::com
