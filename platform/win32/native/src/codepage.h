// winsim internal: text conversions between Windows-1252, UTF-8 and UTF-16 used across the emulation.
#pragma once

#include <string>
#include <string_view>

namespace winsim::cp {

std::u16string AnsiToWide(std::string_view ansi);
// Characters outside Windows-1252 become '?' and set *usedDefault.
std::string WideToAnsi(std::u16string_view wide, bool* usedDefault = nullptr);
// Malformed UTF-8 becomes U+FFFD (and sets *invalid).
std::u16string Utf8ToWide(std::string_view utf8, bool* invalid = nullptr);
// Unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::u16string_view wide);
inline std::string AnsiToUtf8(std::string_view ansi) {
  return WideToUtf8(AnsiToWide(ansi));
}

// Case folding for names compared without regard to case (ASCII and Latin-1 letters).
char16_t FoldCase(char16_t c);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace winsim::cp
