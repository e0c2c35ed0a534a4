// Text helpers of the simulator: UTF-8 <-> UTF-16 and base64 for its files, journal and views, and ASCII
// case folding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

std::string ToUtf8(std::u16string_view text);
// nullopt for bytes that are not UTF-8.
std::optional<std::u16string> FromUtf8(std::string_view bytes);
// Invalid bytes become U+FFFD.
std::u16string FromUtf8Lossy(std::string_view bytes);

// Base64 (RFC 4648, with padding) for byte contents in text files; nullopt for anything else.
std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);

// Only A-Z are folded: the names and keywords compared this way are ASCII; other letters stay as they are.
constexpr char16_t AsciiLower(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
inline std::u16string AsciiLower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = AsciiLower(c);
  return lower;
}
// Script keywords and process names; Windows-1252 letters above 127 stay as they are.
inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return lower;
}

}  // namespace sim
