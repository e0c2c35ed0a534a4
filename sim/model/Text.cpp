// UTF-8 <-> UTF-16 conversions, through the system's own code-page functions.
#include "sim/Text.h"

#include <winapi.h>

namespace sim {
namespace {

std::optional<std::u16string> Decode(std::string_view bytes, DWORD flags) {
  if (bytes.empty()) return std::u16string();
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_UTF8, flags, bytes.data(), size, reinterpret_cast<LPWSTR>(out.data()), length);
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide, size, out.data(), length, nullptr, nullptr);
  return out;
}

std::optional<std::u16string> FromUtf8(std::string_view bytes) {
  return Decode(bytes, MB_ERR_INVALID_CHARS);
}

// Without MB_ERR_INVALID_CHARS the system replaces invalid bytes with U+FFFD.
std::u16string FromUtf8Lossy(std::string_view bytes) {
  return Decode(bytes, 0).value_or(std::u16string());
}

}  // namespace sim
