// Text conversions between std::u16string, BSTR, OLECHAR text and the system code page.
#include "qp/com/strings.h"

#include <vector>

#include "qp/com/result.h"

namespace qp::com {
namespace {
// Element-wise copies: OLECHAR and WCHAR are 16-bit on both targets but distinct types on Windows.
template <class To, class From>
std::basic_string<To> CopyUnits(const From* data, std::size_t size) {
  // Units are cast one by one, so differing sizes would cut values off.
  static_assert(sizeof(To) == sizeof(From));
  std::basic_string<To> result(size, To{});
  for (std::size_t i = 0; i < size; ++i) result[i] = static_cast<To>(data[i]);
  return result;
}
}  // namespace

UniqueBstr ToBstr(std::u16string_view text) {
  const auto units = CopyUnits<OLECHAR>(text.data(), text.size());
  // The length is passed explicitly, so embedded null characters survive.
  BSTR result = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  if (!result) ThrowIfFailed(E_OUTOFMEMORY);
  return UniqueBstr(result);
}

// A null BSTR is a valid empty string. SysStringLen reads the stored length, so text after an
// embedded null is kept, whereas ToU16 stops at the first null.
std::u16string BstrToU16(BSTR text) {
  if (!text) return {};
  return CopyUnits<char16_t>(text, SysStringLen(text));
}

std::u16string ToU16(const OLECHAR* text) {
  if (!text) return {};
  std::size_t size = 0;
  while (text[size] != 0) ++size;
  return CopyUnits<char16_t>(text, size);
}

#ifndef _WIN32
// Only points into the caller's string, which must outlive this object and stay unchanged.
OleText::OleText(const std::u16string& text) : data_(text.c_str()) {}
#else
OleText::OleText(const std::u16string& text)
    : copy_(CopyUnits<wchar_t>(text.data(), text.size())), data_(copy_.c_str()) {}
#endif

// Converts in two passes: the first call returns the needed size, the second fills the buffer. The
// explicit input length means that no terminator is expected or counted.
std::u16string AnsiToWide(std::string_view ansi) {
  // The API reports a length of 0 as an error, so empty text must return before the call.
  if (ansi.empty()) return {};
  const int size = static_cast<int>(ansi.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (needed <= 0) ThrowIfFailed(E_INVALIDARG);
  std::vector<WCHAR> buffer(static_cast<std::size_t>(needed));
  const int written = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, buffer.data(), needed);
  return CopyUnits<char16_t>(buffer.data(), static_cast<std::size_t>(written > 0 ? written : 0));
}

// Works in two passes like AnsiToWide. Characters that the system code page lacks are replaced by
// its default character without an error, so a round trip can lose text.
std::string WideToAnsi(std::u16string_view wide) {
  if (wide.empty()) return {};
  const auto units = CopyUnits<WCHAR>(wide.data(), wide.size());
  const int size = static_cast<int>(units.size());
  const int needed = WideCharToMultiByte(CP_ACP, 0, units.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) ThrowIfFailed(E_INVALIDARG);
  std::string result(static_cast<std::size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(CP_ACP, 0, units.data(), size, result.data(), needed, nullptr, nullptr);
  result.resize(static_cast<std::size_t>(written > 0 ? written : 0));
  return result;
}

}  // namespace qp::com
