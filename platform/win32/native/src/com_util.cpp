// winsim COM runtime: name comparison, GUID text, registry and library-loading helpers.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "com_internal.h"
#include "winsim/kernel.h"

namespace winsim::com {

namespace {
// Supplies the name comparison, GUID text conversion, registry access and library loading that the
// other COM sources build on. Failures come back as an empty optional, an empty key, false or
// null, so callers choose the HRESULT. GuidText and ParseGuid are inverses on the braced form.
// OpenLibrary tries the path as given and then, for a Windows-style path, searches the modules
// already loaded by their reported names.
template <class Char>
bool EqualAsciiNoCaseOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because std::equal is given no end for b and would otherwise read
  // past a shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](Char x, Char y) { return lower(x) == lower(y); });
}
}  // namespace

bool EqualAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  return EqualAsciiNoCaseOf(a, b);
}

bool EqualAsciiNoCase(std::string_view a, std::string_view b) {
  return EqualAsciiNoCaseOf(a, b);
}

std::u16string GuidText(REFGUID guid) {
  // The text takes 38 characters plus a terminator, so it fits.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // Each character is ASCII, so widening them one by one gives valid UTF-16; the terminator is
  // left out.
  return std::u16string(buffer, buffer + 38);
}

namespace {
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-digit (the terminator included).
bool ReadHex(const char16_t* text, size_t& pos, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    // The terminator is not a hex digit either, so a short string stops the loop before anything
    // beyond its end is read.
    int v = HexValue(text[pos]);
    if (v < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 0x1F.
    value = (value << 4) | static_cast<uint32_t>(v);
    ++pos;
  }
  return true;
}
}  // namespace

std::optional<GUID> ParseGuid(const char16_t* text) {
  if (!text || text[0] != u'{') return std::nullopt;
  size_t pos = 1;
  GUID g{};
  uint32_t v = 0;
  // The dash is checked just when all digits were read, and the increment moves past it to the
  // next group.
  if (!ReadHex(text, pos, 8, v) || text[pos++] != u'-') return std::nullopt;
  g.Data1 = v;
  if (!ReadHex(text, pos, 4, v) || text[pos++] != u'-') return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, pos, 4, v) || text[pos++] != u'-') return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  for (int i = 0; i < 8; ++i) {
    // The last dash falls between the second and third bytes of Data4.
    if (i == 2 && text[pos++] != u'-') return std::nullopt;
    if (!ReadHex(text, pos, 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  // The character after the brace is read just when the brace is there, so the check stays inside
  // the string. Trailing text makes the whole parse fail.
  if (text[pos] != u'}' || text[pos + 1] != 0) return std::nullopt;
  return g;
}

qp::com::UniqueHKey OpenKey(HKEY root, const std::u16string& path) {
  return qp::com::reg::TryOpenKey(root, path, KEY_READ);
}

qp::com::UniqueHKey CreateKey(HKEY root, const std::u16string& path) {
  return qp::com::reg::TryCreateKey(root, path, KEY_ALL_ACCESS);
}

std::optional<std::u16string> ReadString(HKEY root, const std::u16string& path, const std::u16string& name) {
  auto key = OpenKey(root, path);
  return key ? qp::com::reg::TryGetString(key.get(), name) : std::nullopt;
}

bool WriteString(HKEY root, const std::u16string& path, const std::u16string& name,
                 const std::u16string& value) {
  auto key = CreateKey(root, path);
  return key && qp::com::reg::SetString(key.get(), name, value) == ERROR_SUCCESS;
}

namespace {
bool DebugEnabled() {
  const char* value = std::getenv("WINSIM_DEBUG");
  // Unset, empty and "0" all mean off.
  return value && *value && std::string(value) != "0";
}

// A library already loaded whose module file name (which a test may have set to a Windows-style path)
// is `path`; a new reference to it, or nullptr.
void* FindLoadedByModuleName(const std::string& path) {
  // Names are gathered first, so that dlopen and dlclose are not called from inside the
  // dl_iterate_phdr callback.
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names) {
    // RTLD_NOLOAD finds the library without loading it, yet still adds a reference. A match passes
    // that reference to the caller; any other candidate gives it back below.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) continue;
    char moduleName[4096];
    DWORD length = GetModuleFileNameA(static_cast<HMODULE>(handle), moduleName, sizeof moduleName);
    // A length equal to the buffer size means the name was cut off, so it cannot be compared.
    if (length > 0 && length < sizeof moduleName &&
        EqualAsciiNoCase(std::string_view(moduleName, length), path))
      return handle;
    dlclose(handle);
  }
  return nullptr;
}
}  // namespace

void* OpenLibrary(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) return handle;
  std::string reason;
  // Saved at once, because the dl calls in the search below may replace the message.
  if (const char* error = dlerror()) reason = error;
  // The fallback is tried just for paths with a backslash, the sign of a Windows-style name.
  if (path.find('\\') != std::string::npos) {
    handle = FindLoadedByModuleName(path);
    if (handle) return handle;
  }
  if (DebugEnabled())
    std::fprintf(stderr, "winsim: cannot load %s: %s\n", path.c_str(),
                 reason.empty() ? "unknown error" : reason.c_str());
  return nullptr;
}

}  // namespace winsim::com
