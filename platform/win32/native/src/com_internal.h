// winsim COM runtime: helpers shared by the COM, string, variant and type-library sources (not exported).
#pragma once

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "qp/com/registry.h"
#include "winsim/ole.h"
#include "winsim/registry.h"

namespace winsim::com {

// Names of COM and of type libraries compare without regard to ASCII case only.
bool EqualAsciiNoCase(std::u16string_view a, std::u16string_view b);
bool EqualAsciiNoCase(std::string_view a, std::string_view b);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::u16string GuidText(REFGUID guid);
// Braced form only, either case; nullopt for anything else.
std::optional<GUID> ParseGuid(const char16_t* text);

// root\path opened for reading, or created; empty when that fails.
qp::com::UniqueHKey OpenKey(HKEY root, const std::u16string& path);
qp::com::UniqueHKey CreateKey(HKEY root, const std::u16string& path);
// The string value `name` (empty = default value) of root\path; nullopt when the key or value is missing or
// not a string.
std::optional<std::u16string> ReadString(HKEY root, const std::u16string& path,
                                         const std::u16string& name = u"");
// Creates root\path and sets its string value `name`; false when the registry refused.
bool WriteString(HKEY root, const std::u16string& path, const std::u16string& name,
                 const std::u16string& value);

// dlopen(RTLD_NOW | RTLD_LOCAL), or else a loaded library whose module file name (GetModuleFileName,
// which a test may set to a Windows-style path) is `path`; the failure reason on stderr when WINSIM_DEBUG is
// set.
void* OpenLibrary(const std::string& path);

// The COM boundary: nothing thrown inside an exported function leaves it.
template <class F>
HRESULT Boundary(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace winsim::com
