// winsim: COM strings with the documented layout: a 4-byte byte length, the characters, a zero terminator.
#include <cstdlib>
#include <cstring>

#include "winsim/ole.h"

namespace {
// The prefix holds the byte length without the terminator.
BSTR Allocate(const void* data, UINT bytes) {
  if (bytes > 0x7FFFFFF0u) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  uint32_t prefix = bytes;
  std::memcpy(block, &prefix, sizeof prefix);
  BYTE* text = block + sizeof(uint32_t);
  if (data)
    std::memcpy(text, data, bytes);
  else
    std::memset(text, 0, bytes);
  // Two zero bytes end the text; one more keeps an odd byte length terminated as whole characters.
  std::memset(text + bytes, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(text);
}

uint32_t Prefix(BSTR bstr) {
  uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const BYTE*>(bstr) - sizeof(uint32_t), sizeof prefix);
  return prefix;
}

UINT Length(const OLECHAR* text) {
  UINT length = 0;
  while (text[length]) ++length;
  return length;
}
}  // namespace

WINSIM_API BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return Allocate(psz, Length(psz) * sizeof(OLECHAR));
}

WINSIM_API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > 0x3FFFFFF0u) return nullptr;
  return Allocate(strIn, ui * sizeof(OLECHAR));
}

WINSIM_API BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len) {
  return Allocate(psz, len);
}

WINSIM_API INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  // The new text may lie inside the old string: copy before freeing.
  BSTR fresh = SysAllocString(psz);
  if (psz && !fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

WINSIM_API INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

WINSIM_API void WINAPI SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(reinterpret_cast<BYTE*>(bstrString) - sizeof(uint32_t));
}

WINSIM_API UINT WINAPI SysStringLen(BSTR pbstr) {
  return pbstr ? Prefix(pbstr) / sizeof(OLECHAR) : 0;
}

WINSIM_API UINT WINAPI SysStringByteLen(BSTR bstr) {
  return bstr ? Prefix(bstr) : 0;
}
