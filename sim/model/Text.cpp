// UTF-8 <-> UTF-16 conversions, through the system's own code-page functions.
#include "sim/Text.h"

#include <winapi.h>

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// Converts text between UTF-8 and UTF-16, and bytes to and from Base64. Both UTF-8 readers go
// through Decode and differ in the flags they pass, so a conversion that fails gives the strict
// one nullopt and the lossy one an empty string. Pure ASCII is copied unit by unit in both
// directions; other text takes two system calls, the first to measure and the second to fill. No
// state is kept between calls.
std::optional<std::u16string> Decode(std::string_view bytes, DWORD flags) {
  if (bytes.empty()) return std::u16string();
  // Most texts of a store are ASCII, which widens as it stands.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::u16string(bytes.begin(), bytes.end());
  const int size = static_cast<int>(bytes.size());
  // The size is passed because a string_view need not end in a null. With an explicit size the
  // count includes no terminator, so `out` gets exactly the measured length.
  const int length = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_UTF8, flags, bytes.data(), size, reinterpret_cast<LPWSTR>(out.data()), length);
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
    return std::string(text.begin(), text.end());
  const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide, size, out.data(), length, nullptr, nullptr);
  return out;
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n bytes give n + 1 digits, then '='. The single byte 0x4D makes v 0x4D0000, whose first
    // digits are 19 and 16: "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned v = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // strchr also finds the terminator of kBase64, so a null character is kept from it;
      // otherwise it would pass as digit 64.
      const char* at = c ? std::strchr(kBase64, c) : nullptr;
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
        v <<= 6;
        continue;
      }
      // A digit after '=' is refused, as in "TQ=A".
      if (!at || padding) return std::nullopt;
      v = (v << 6) | static_cast<unsigned>(at - kBase64);
    }
    for (int k = 0; k < 3 - padding; ++k) out += static_cast<char>((v >> (16 - 8 * k)) & 255);
  }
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
