// Text conversions: std::u16string <-> BSTR and OLECHAR, ANSI (system code page) <-> UTF-16.
#pragma once

#include <winapi.h>

#include <string>
#include <string_view>

#include "qp/com/unique.h"

namespace qp::com {

// A new COM string with the same UTF-16 code units (embedded zeros kept). Throws ComError(E_OUTOFMEMORY).
UniqueBstr ToBstr(std::u16string_view text);
// The text of a COM string, by its length (embedded zeros kept); a null BSTR is the empty string. Only for
// a real BSTR: the length comes from the prefix SysAllocString wrote.
std::u16string BstrToU16(BSTR text);
// Zero-terminated OLECHAR text (wide-character API strings, also a BSTR without embedded zeros).
std::u16string ToU16(const OLECHAR* text);

// A zero-terminated OLECHAR view of a u16string for a call's arguments: Ole(text) converts to
// const OLECHAR* that stays valid until the end of the full expression (and while `text` is unchanged).
// Where OLECHAR is char16_t this is the string's own buffer; elsewhere a copy.
class OleText {
 public:
  explicit OleText(const std::u16string& text);
  operator const OLECHAR*() const noexcept { return data_; }
  const OLECHAR* get() const noexcept { return data_; }

 private:
#ifndef _WIN32
  const OLECHAR* data_;
#else
  std::wstring copy_;
  const OLECHAR* data_;
#endif
};
inline OleText Ole(const std::u16string& text) {
  return OleText(text);
}

// The one case-insensitive comparison of the COM and class-library layers: ASCII letters without case,
// every other byte as it is (key, class and property names).
constexpr char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool SameAsciiText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// ANSI text through the system code page (CP_ACP, Windows-1252 on the emulated system).
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);

}  // namespace qp::com
