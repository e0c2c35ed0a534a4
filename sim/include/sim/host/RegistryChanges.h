// The keys that differ between two texts of the registry in the "Windows Registry Editor Version 5.00"
// format: what the host reports of a plug-in's registry writes, and what the add-in's tests check.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct RegistryKeyChange {
  enum Kind { Added, Changed, Removed } kind = Added;
  std::string key;         // as the text writes it: "HKEY_CURRENT_USER\Software\..."
  bool hasValues = false;  // whether the key holds values (after the change; before it for Removed)
};

// In key order. A key is changed when its values differ; its sub-keys count as keys of their own.
std::vector<RegistryKeyChange> RegistryKeyChanges(const std::string& before, const std::string& after);

// "added", "changed", "removed".
const char* KindName(RegistryKeyChange::Kind kind);

}  // namespace sim
