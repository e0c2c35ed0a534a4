// Stored forms on the native target: the table that qp_embed_forms compiles into the module.
#include <map>

#include "vcl/FormResources.h"
#include "vcl/SysUtils.h"

namespace vcl {
namespace {
std::map<std::string, std::string>& Table() {
  static std::map<std::string, std::string> table;
  return table;
}
}  // namespace

detail::FormResourceEntry::FormResourceEntry(const char* name, const unsigned char* data,
                                             unsigned long size) {
  Table()[UpperCase(name)] = std::string(reinterpret_cast<const char*>(data), size);
}

std::optional<std::string> FindFormResource(std::string_view className) {
  auto it = Table().find(UpperCase(className));
  if (it == Table().end()) return std::nullopt;
  return it->second;
}

}  // namespace vcl
