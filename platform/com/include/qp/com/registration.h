// Class registration as a table of registry rows: writing them, and deleting their keys leaves first.
#pragma once

#include <winapi.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qp::com {

// One string value: root\key, value name ("" is the key's default value), data. ANSI (system code page).
struct RegistryRow {
  HKEY root;
  std::string key;
  std::string valueName;
  std::string data;
};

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

// The HKCR rows of one class, in this order: CLSID\{clsid} (description), its InprocServer32 (module path,
// ThreadingModel), {ProgID} (description), {ProgID}\Clsid, CLSID\{clsid}\ProgID, \Version, \TypeLib.
std::vector<RegistryRow> ClassRegistryRows(const ClassRegistration& entry, const std::string& modulePath);

// Writes every row (creating keys). Throws ComError (HRESULT_FROM_WIN32 of the registry status) at the first
// row that fails; the rows before it stay written.
void WriteRegistryRows(std::span<const RegistryRow> rows);
// Deletes the keys the rows name (a key once, its name compared without case), in reverse order of first
// appearance, so subkeys go before their parents. Missing keys are skipped; any other failure throws
// ComError after the remaining keys were tried.
void DeleteRegistryKeys(std::span<const RegistryRow> rows);

}  // namespace qp::com
