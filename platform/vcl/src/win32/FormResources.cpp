// Stored forms on Windows: RCDATA resources of this module named after the class in upper case.
#include <qp/com/server.h>

#include "vcl/FormResources.h"
#include "vcl/SysUtils.h"

namespace vcl {

std::optional<std::string> FindFormResource(std::string_view className) {
  HMODULE module = qp::com::ThisModule();
  const std::string name = UpperCase(className);
  HRSRC resource = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!resource) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return std::nullopt;
  const void* data = LockResource(loaded);
  const DWORD size = SizeofResource(module, resource);
  if (!data) return std::nullopt;
  return std::string(static_cast<const char*>(data), size);
}

detail::FormResourceEntry::FormResourceEntry(const char*, const unsigned char*, unsigned long) {}

}  // namespace vcl
