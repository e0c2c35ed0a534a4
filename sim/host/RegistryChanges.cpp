// RegistryKeyChanges: each text read into its keys and their value lines, then compared key by key.
#include "sim/host/RegistryChanges.h"

#include <map>
#include <sstream>

namespace sim {
namespace {

// Lines before the first [key] are dropped, and a key listed twice gathers its lines in one entry.
// The values pointer stays valid because std::map does not move its entries on insertion.
std::map<std::string, std::string> Keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line;
  std::string* values = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']')
      values = &keys[line.substr(1, line.size() - 2)];
    else if (values && !line.empty())
      *values += line + "\n";
  }
  return keys;
}

}  // namespace

// Walks both sorted maps in step, so the changes come out in key order. With keys A, B before and
// B, C after, A is removed, B has its lines compared and C is added. Lines are compared as text,
// so a new order counts as a change.
std::vector<RegistryKeyChange> RegistryKeyChanges(const std::string& before, const std::string& after) {
  const std::map<std::string, std::string> was = Keys(before), is = Keys(after);
  std::vector<RegistryKeyChange> changes;
  auto a = was.begin();
  auto b = is.begin();
  while (a != was.end() || b != is.end()) {
    if (b == is.end() || (a != was.end() && a->first < b->first)) {
      // For a removed key the flag tells whether it had value lines before; for the other kinds,
      // whether it has them now.
      changes.push_back({RegistryKeyChange::Removed, a->first, !a->second.empty()});
      ++a;
    } else if (a == was.end() || b->first < a->first) {
      changes.push_back({RegistryKeyChange::Added, b->first, !b->second.empty()});
      ++b;
    } else {
      if (a->second != b->second)
        changes.push_back({RegistryKeyChange::Changed, b->first, !b->second.empty()});
      ++a;
      ++b;
    }
  }
  return changes;
}

const char* KindName(RegistryKeyChange::Kind kind) {
  switch (kind) {
    case RegistryKeyChange::Added:
      return "added";
    case RegistryKeyChange::Changed:
      return "changed";
    default:
      return "removed";
  }
}

}  // namespace sim
