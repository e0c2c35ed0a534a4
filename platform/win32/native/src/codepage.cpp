// winsim: code pages (Windows-1252 as the ANSI code page, UTF-8) and the kernel32 conversion functions.
#include "codepage.h"

#include <cstring>

#include "winsim/kernel.h"

namespace winsim::cp {
namespace {

// 0x80-0x9F of Windows-1252; the five unassigned bytes map to the C1 control of the same value, as Windows
// does, so that every byte survives a round trip.
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns false, leaving *out unwritten, when Windows-1252 has no byte for the character. ASCII
// and 0xA0-0xFF have equal values in both encodings; the rest needs a reverse search of the table,
// where U+20AC at index 0 gives byte 0x80.
bool WideCharToAnsiByte(char16_t c, char* out) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    *out = static_cast<char>(c);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kHigh1252[i] == c) {
      *out = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

// Expects a code point up to 0x10FFFF that is no surrogate; callers filter beforehand. The lead
// byte carries the top bits and each following byte six more: U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The remaining 20 bits split into two halves of ten: U+1F600 leaves 0xF600, which gives D83D
    // DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

// Cannot fail and gives exactly one unit per byte, embedded zeros included, since the table covers
// all of 0x80-0x9F.
std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    auto b = static_cast<unsigned char>(ch);
    out += (b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : static_cast<char16_t>(b);
  }
  return out;
}

// *usedDefault is only ever set to true, so the caller must initialise it to false. A '?' already
// in the text does not set it, which lets callers tell a real question mark from a replacement.
std::string WideToAnsi(std::u16string_view wide, bool* usedDefault) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char b;
    if (WideCharToAnsiByte(wide[i], &b)) {
      out += b;
      continue;
    }
    // A surrogate pair is one character and gives one default character.
    if (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000)
      ++i;
    out += '?';
    if (usedDefault) *usedDefault = true;
  }
  return out;
}

// Decodes one sequence per round: the lead byte fixes how many continuation bytes are due, and the
// value is checked once they are gathered. Like WideToAnsi, it only ever raises the flag and never
// clears it.
std::u16string Utf8ToWide(std::string_view utf8, bool* invalid) {
  std::u16string out;
  out.reserve(utf8.size());
  auto bad = [&] {
    out += u'\uFFFD';
    if (invalid) *invalid = true;
  };
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    size_t extra;
    char32_t cp;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07;
    } else {
      // A stray continuation byte or an impossible lead byte is replaced alone, and decoding
      // resumes at the very next byte.
      bad();
      ++i;
      continue;
    }
    // k ends as the number of bytes consumed. The loop stops at the first byte that is no
    // continuation, so in E2 82 41 the first two bytes become one U+FFFD and 41 is still decoded
    // as 'A'.
    size_t k = 1;
    while (k <= extra && i + k < utf8.size() && (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      ++k;
    }
    // Smallest code point that needs each number of continuation bytes. A lower value is overlong:
    // C0 80 decodes to 0, below 0x80, and is rejected.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (k <= extra || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      bad();  // truncated, overlong or out of range: one replacement for the lead byte and its tail
    } else {
      AppendUtf16(out, cp);
    }
    i += k;
  }
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      // Reverses the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Folds to upper case. Latin-1 small letters lie 0x20 above their capitals, except that 0xF7 is
// the division sign and the capital of 0xFF lies outside Latin-1, at U+0178. Anything else is
// returned unchanged, so other scripts compare case-sensitively.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x161 || c == 0x153 || c == 0x17E) return c - 1;  // š œ ž
  return c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return CompareNoCase(a, b) == 0;
}

// Orders by folded code unit, not by any locale's alphabet; when one text is a prefix of the
// other, the shorter comes first.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace winsim::cp

namespace {

bool IsAnsiCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == 1252 || codePage == 3;
}

}  // namespace

extern "C" {

UINT WINAPI GetACP() {
  return 1252;
}

// Returns the number of UTF-16 units, or 0 with the last error set. A cchWideChar of 0 asks for
// the needed size and writes nothing. Flags are checked for UTF-8 only; the ANSI code pages ignore
// them.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  bool utf8 = CodePage == CP_UTF8;
  if ((!utf8 && !IsAnsiCodePage(CodePage)) || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
      cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr) ||
      (utf8 && (dwFlags & ~MB_ERR_INVALID_CHARS) != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too, so "ab" gives 3. With an explicit length
  // the output ends in a zero only if the input did.
  size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::string_view in(lpMultiByteStr, length);
  std::u16string out;
  if (utf8) {
    bool invalid = false;
    out = winsim::cp::Utf8ToWide(in, &invalid);
    if (invalid && (dwFlags & MB_ERR_INVALID_CHARS)) {
      SetLastError(1113);  // ERROR_NO_UNICODE_TRANSLATION
      return 0;
    }
  } else {
    out = winsim::cp::AnsiToWide(in);
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  // The whole text is converted before the size check, so a buffer that is too small is left
  // untouched rather than partly filled.
  if (out.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

// Mirrors MultiByteToWideChar in its size query, -1 length and error results. UTF-8 can express
// every character, so passing a default character or a used-default flag with it is an invalid
// parameter.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  bool utf8 = CodePage == CP_UTF8;
  if ((!utf8 && !IsAnsiCodePage(CodePage)) || lpWideCharStr == nullptr || cchWideChar == 0 ||
      cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr) ||
      (utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[length] != 0) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(cchWideChar);
  }
  std::u16string_view in(lpWideCharStr, length);
  std::string out;
  if (utf8) {
    out = winsim::cp::WideToUtf8(in);
  } else {
    bool usedDefault = false;
    out = winsim::cp::WideToAnsi(in, &usedDefault);
    // WideToAnsi always substitutes '?', so a second pass is needed only when the caller wants
    // another character and something was in fact replaced.
    if (usedDefault && lpDefaultChar != nullptr && *lpDefaultChar != '?') {
      // Redo with the caller's default character.
      std::string withDefault;
      for (size_t i = 0; i < in.size(); ++i) {
        bool used = false;
        // Converting one unit at a time shows which positions were replaced, so a genuine '?' in
        // the input is kept. Half of a surrogate pair converts to a replacement by itself;
        // skipping the other half keeps it at one default character per pair, the same length as
        // the first pass.
        std::string one = winsim::cp::WideToAnsi(in.substr(i, 1), &used);
        bool pair = in[i] >= 0xD800 && in[i] < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
                    in[i + 1] < 0xE000;
        if (pair) ++i;
        withDefault += used ? *lpDefaultChar : one[0];
      }
      out = std::move(withDefault);
    }
    // Reported before the size checks, so a size query or a too-small buffer also fills it in.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  }
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, out.data(), out.size());
  return static_cast<int>(out.size());
}

}  // extern "C"
