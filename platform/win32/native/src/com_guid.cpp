// winsim COM runtime: GUID text, GUID generation, ProgID lookup and the task memory allocator.
#include <cstdlib>
#include <cstring>
#include <random>

#include "com_internal.h"

using winsim::com::GuidText;
using winsim::com::ParseGuid;
using winsim::com::ReadString;

namespace {
// Converts class identifiers between binary form, braced text and registry names, generates random
// ones, and backs the task allocator with malloc. Text leaves through GuidText and comes back
// through ParseGuid, while the ProgID lookups read HKEY_CLASSES_ROOT with ReadString. Strings
// handed out through a pointer argument are built by TaskString, so the caller owns them and frees
// them with CoTaskMemFree. The functions that read the registry run inside Boundary, which turns a
// thrown exception into an HRESULT.
LPOLESTR TaskString(const std::u16string& text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return out;
}
}  // namespace

WINSIM_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
  // malloc(0) may return null, which a caller would take for exhausted memory, so a request for
  // zero bytes gets one.
  return std::malloc(cb ? cb : 1);
}

WINSIM_API void WINAPI CoTaskMemFree(LPVOID pv) {
  std::free(pv);
}

WINSIM_API int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // 39 is the 38 characters of the braced form plus the terminator; a smaller buffer is left
  // untouched and the answer is 0.
  if (!lpsz || cchMax < 39) return 0;
  std::u16string text = GuidText(rguid);
  std::memcpy(lpsz, text.c_str(), 39 * sizeof(OLECHAR));
  return 39;
}

WINSIM_API HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = TaskString(GuidText(rclsid));
    return *lplpsz ? S_OK : E_OUTOFMEMORY;
  });
}

WINSIM_API HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = GUID{};
    return S_OK;
  }
  auto guid = ParseGuid(lpsz);
  if (!guid) return E_INVALIDARG;
  *lpiid = *guid;
  return S_OK;
}

WINSIM_API HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz) {
      *pclsid = GUID{};
      return S_OK;
    }
    if (auto guid = ParseGuid(lpsz)) {
      *pclsid = *guid;
      return S_OK;
    }
    // Like Windows, a registered ProgID is accepted in place of the braced form.
    if (lpsz[0] != u'{' && lpsz[0] != 0 && SUCCEEDED(CLSIDFromProgID(lpsz, pclsid))) return S_OK;
    *pclsid = GUID{};
    return CO_E_CLASSSTRING;
  });
}

WINSIM_API HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = GUID{};
    // An empty ProgID would turn the path below into "\CLSID", so it is refused before the
    // registry is read.
    if (!*lpszProgID) return CO_E_CLASSSTRING;
    auto text = ReadString(HKEY_CLASSES_ROOT, std::u16string(lpszProgID) + u"\\CLSID");
    if (!text) return CO_E_CLASSSTRING;
    auto guid = ParseGuid(text->c_str());
    if (!guid) return CO_E_CLASSSTRING;
    *lpclsid = *guid;
    return S_OK;
  });
}

WINSIM_API HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    auto text = ReadString(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(clsid) + u"\\ProgID");
    if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
    *lplpszProgID = TaskString(*text);
    return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
  });
}

WINSIM_API HRESULT WINAPI CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  // One generator per thread, seeded on that thread's first call, so no lock is needed.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  uint64_t high = generator();
  uint64_t low = generator();
  // With high = 0x1122334455667788, Data1 is 0x11223344, Data2 is 0x5566 and Data3 becomes 0x4788.
  pguid->Data1 = static_cast<uint32_t>(high >> 32);
  pguid->Data2 = static_cast<uint16_t>(high >> 16);
  // Version 4 (random) in the top nibble of Data3, variant 10xx in the top bits of Data4[0].
  pguid->Data3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) pguid->Data4[i] = static_cast<uint8_t>(low >> (56 - 8 * i));
  // Keeps the low six random bits: 0xFF becomes 0xBF.
  pguid->Data4[0] = static_cast<uint8_t>((pguid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}
