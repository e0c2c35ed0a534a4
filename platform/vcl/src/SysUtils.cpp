// Format and the text helpers of the class library.
#include "vcl/SysUtils.h"

#include "qp/com/registration.h"
#include "qp/com/strings.h"

namespace vcl {
namespace {

// Expands Delphi-style format strings and converts integers, letter case, blanks and GUIDs to and
// from text. FormatArgs moves one cursor through the format and another through the arguments; an
// index such as "1:" repositions the argument cursor, and a '*' consumes an argument of its own.
// Each specifier becomes a separate piece that is sized by precision first and padded to the width
// last. A malformed specifier or a missing argument leaves through one of the throwing helpers, so
// a caller gets the complete text or an EConvertError.
[[noreturn]] void InvalidFormat(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

[[noreturn]] void MissingArgument(std::string_view format) {
  throw EConvertError("No argument for format '" + std::string(format) + "'");
}

// Digits come out lowest first and are inserted at the front: 255 in base 16 gives "F", then "FF".
// Zero needs its own return because the loop would leave the text empty. The digit table limits
// the base to 16.
std::string Digits(unsigned long long value, unsigned base) {
  if (value == 0) return "0";
  std::string out;
  while (value) {
    out.insert(out.begin(), "0123456789ABCDEF"[value % base]);
    value /= base;
  }
  return out;
}

// The integer as the unsigned value of its own width (Delphi shows a negative Integer as 32 bits).
unsigned long long AsUnsigned(const TFormatArg& arg) {
  if (arg.ArgKind() == TFormatArg::Kind::Unsigned) return arg.Unsigned();
  const auto v = static_cast<unsigned long long>(arg.Signed());
  // A 32-bit -1 arrives sign-extended to 64 bits; the mask brings it back to FFFFFFFF. Full-width
  // values skip the mask because shifting by 64 is undefined.
  return arg.Bits() >= 64 ? v : v & ((1ULL << arg.Bits()) - 1ULL);
}

}  // namespace

std::string FormatArgs(std::string_view format, const std::vector<TFormatArg>& args) {
  std::string out;
  size_t next = 0;  // next argument
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index:] [-] [width] [.precision] type
    auto readNumber = [&](int& value) -> bool {
      // The number comes from the argument list and is taken before the value to print, so "%*d"
      // with 5 and 42 gives "   42".
      if (i < format.size() && format[i] == '*') {
        ++i;
        if (next >= args.size()) MissingArgument(format);
        const TFormatArg& a = args[next++];
        if (a.ArgKind() == TFormatArg::Kind::Text) InvalidFormat(format);
        value = static_cast<int>(
            a.ArgKind() == TFormatArg::Kind::Signed ? a.Signed() : static_cast<long long>(a.Unsigned()));
        return true;
      }
      bool any = false;
      value = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = value * 10 + (format[i] - '0');
        // Checking after every digit keeps the multiplication far inside int, however long the run
        // of digits is.
        if (value > 100000) InvalidFormat(format);
        any = true;
        ++i;
      }
      return any;
    };
    int number = 0;
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    // An argument index is digits followed by ':'.
    size_t digitsEnd = i;
    while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9') ++digitsEnd;
    // The digits were scanned without moving i, since without the ':' they are the width. An index
    // also moves the position for later specifiers: after "%1:d", a plain "%d" takes argument 2.
    if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == ':') {
      readNumber(number);
      next = static_cast<size_t>(number);
      ++i;
    }
    if (i < format.size() && format[i] == '-') {
      leftAlign = true;
      ++i;
    }
    if (readNumber(number)) width = number;
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A dot without digits means precision 0, which empties a text argument but leaves a number
      // unchanged.
      if (!readNumber(number)) number = 0;
      precision = number;
    }
    if (i >= format.size()) InvalidFormat(format);
    const char type = format[i++];
    if (next >= args.size()) MissingArgument(format);
    const TFormatArg& arg = args[next++];
    std::string piece;
    switch (type) {
      case 'd':
      case 'D':
      case 'u':
      case 'U':
      case 'x':
      case 'X': {
        if (arg.ArgKind() == TFormatArg::Kind::Text) InvalidFormat(format);
        bool negative = false;
        unsigned long long magnitude = 0;
        if (type == 'd' || type == 'D') {
          if (arg.ArgKind() == TFormatArg::Kind::Signed && arg.Signed() < 0) {
            negative = true;
            // Subtracting in unsigned arithmetic also works for the lowest 64-bit value, which has
            // no positive signed counterpart.
            magnitude = 0ULL - static_cast<unsigned long long>(arg.Signed());
          } else {
            magnitude = arg.ArgKind() == TFormatArg::Kind::Signed
                            ? static_cast<unsigned long long>(arg.Signed())
                            : arg.Unsigned();
          }
        } else {
          magnitude = AsUnsigned(arg);
        }
        piece = Digits(magnitude, type == 'x' || type == 'X' ? 16 : 10);
        if (precision > 0 && piece.size() < static_cast<size_t>(precision))
          piece.insert(0, static_cast<size_t>(precision) - piece.size(), '0');
        // The sign goes on after the zeros, so precision counts digits only: "%.3d" with -5 gives
        // "-005".
        if (negative) piece.insert(0, 1, '-');
        break;
      }
      case 's':
      case 'S':
        if (arg.ArgKind() != TFormatArg::Kind::Text) InvalidFormat(format);
        piece = std::string(arg.Text());
        if (precision >= 0 && piece.size() > static_cast<size_t>(precision))
          piece.resize(static_cast<size_t>(precision));
        break;
      default:
        InvalidFormat(format);
    }
    // Width is a minimum: longer text is kept whole, and only precision can shorten it.
    if (width > 0 && piece.size() < static_cast<size_t>(width)) {
      const size_t pad = static_cast<size_t>(width) - piece.size();
      if (leftAlign)
        piece.append(pad, ' ');
      else
        piece.insert(0, pad, ' ');
    }
    out += piece;
  }
  return out;
}

void ListIndexError(int index) {
  throw EListError(Format("List index out of bounds (%d)", index));
}

std::string IntToStr(long long value) {
  return std::to_string(value);
}

// The whole text has to be a number: an optional sign, then decimal digits, or hexadecimal ones
// after "$" or "0x". Blanks are not skipped, so " 5" fails.
int StrToInt(std::string_view text) {
  const auto fail = [&]() -> int {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  };
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches empty text as well as a sign or prefix with nothing behind it, such as "-" or "$".
  if (i >= text.size()) return fail();
  unsigned long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return fail();
    value = value * base + digit;
    // Stopping above 32 bits at each digit also keeps the next multiplication from overflowing 64
    // bits.
    if (value > 0xFFFFFFFFULL) return fail();
  }
  // Unsigned hexadecimal is read as a bit pattern, so "$FFFFFFFF" is -1, while the same value in
  // decimal is out of range.
  if (base == 16 && !negative) return static_cast<int>(static_cast<uint32_t>(value));
  // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is not. The
  // negation below is done in long long because that magnitude does not fit an int.
  if (negative ? value > 0x80000000ULL : value > 0x7FFFFFFFULL) return fail();
  return negative ? static_cast<int>(-static_cast<long long>(value)) : static_cast<int>(value);
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = qp::com::AsciiLower(c);
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  // Only a to z change; bytes outside ASCII pass through. Stored forms are looked up by names
  // converted here, so a change affects those keys too.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  return qp::com::SameAsciiText(a, b);
}

std::string Trim(std::string_view text) {
  // Control characters count as blanks along with the space. The unsigned comparison keeps bytes
  // from 0x80 up, which could be negative as char, from being trimmed.
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::string GUIDToString(const GUID& guid) {
  return qp::com::GuidString(guid);
}

}  // namespace vcl
