// A fast JSON reader for the common store file: it hands a SAX handler the events nlohmann's parser would,
// and gives up (false) at anything it does not take. It never takes what that parser refuses: bad JSON,
// fractions, exponents, integers beyond 64 bits, \u escapes of surrogates, a byte order mark. The caller
// then reads the input again with the full parser, which also names the place of an error.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim::quickjson {

// The input: a text in memory, or a file read in large pieces.
class Input {
 public:
  explicit Input(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}
  // The buffer is left unset: a small file touches only the pages it fills.
  explicit Input(std::FILE* file)
      : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

  int Peek() {
    if (at_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(*at_);
  }
  void Skip() { ++at_; }
  // The bytes at hand (at least one unless at the end).
  std::string_view Available() {
    if (at_ == end_) Refill();
    return std::string_view(at_, static_cast<std::size_t>(end_ - at_));
  }
  void Skip(std::size_t n) { at_ += n; }

 private:
  bool Refill() {
    if (!file_) return false;
    const std::size_t n = std::fread(buffer_.get(), 1, kBufferSize, file_);
    at_ = buffer_.get();
    end_ = at_ + n;
    return n > 0;
  }
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  static constexpr std::size_t kBufferSize = 1 << 20;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

namespace detail {

inline void SkipSpace(Input& in) {
  for (int c = in.Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = in.Peek()) in.Skip();
}

inline void PutUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// One UTF-8 sequence after its lead byte, by the ranges of RFC 3629 (which the full parser checks too).
inline bool Continue(Input& in, std::string& out, int lead) {
  int count = 0, low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  out += static_cast<char>(lead);
  for (int i = 0; i < count; ++i) {
    const int c = in.Peek();
    if (c < low || c > high) return false;
    in.Skip();
    out += static_cast<char>(c);
    low = 0x80;
    high = 0xBF;
  }
  return true;
}

// A string after its opening quote.
inline bool String(Input& in, std::string& out) {
  out.clear();
  for (;;) {
    // Plain runs go in at once.
    const std::string_view at = in.Available();
    std::size_t n = 0;
    while (n < at.size()) {
      const auto c = static_cast<unsigned char>(at[n]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++n;
    }
    out.append(at.data(), n);
    in.Skip(n);
    const int c = in.Peek();
    if (c < 0x20) return false;  // the end of the input, or a control character
    in.Skip();
    if (c == '"') return true;
    if (c >= 0x80) {
      if (!Continue(in, out, c)) return false;
      continue;
    }
    if (c != '\\') {  // the run ended with the bytes at hand
      out += static_cast<char>(c);
      continue;
    }
    // An escape.
    const int e = in.Peek();
    if (e < 0) return false;
    in.Skip();
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += static_cast<char>(e);
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          const int h = in.Peek();
          const int v = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
          if (v < 0) return false;
          in.Skip();
          code = code * 16 + static_cast<unsigned>(v);
        }
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        PutUtf8(out, code);
        break;
      }
      default:
        return false;
    }
  }
}

template <class Sax>
bool Literal(Input& in, Sax& sax, int first) {
  const char* word = first == 't' ? "true" : first == 'f' ? "false" : "null";
  for (const char* p = word; *p; ++p) {
    if (in.Peek() != static_cast<unsigned char>(*p)) return false;
    in.Skip();
  }
  if (first == 'n') return sax.null();
  return sax.boolean(first == 't');
}

// Integers only; a fraction, an exponent or an integer beyond 64 bits is left to the full parser.
template <class Sax>
bool Number(Input& in, Sax& sax, std::string& digits) {
  digits.clear();
  if (in.Peek() == '-') {
    digits += '-';
    in.Skip();
  }
  const int first = in.Peek();
  if (first < '0' || first > '9') return false;
  digits += static_cast<char>(first);
  in.Skip();
  if (first != '0')
    for (int c = in.Peek(); c >= '0' && c <= '9'; c = in.Peek()) {
      digits += static_cast<char>(c);
      in.Skip();
    }
  const int next = in.Peek();
  if (next == '.' || next == 'e' || next == 'E' || (next >= '0' && next <= '9')) return false;
  errno = 0;
  char* end = nullptr;
  if (digits[0] == '-') {
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno == ERANGE) return false;
    return sax.number_integer(v);
  }
  const unsigned long long v = std::strtoull(digits.c_str(), &end, 10);
  if (errno == ERANGE) return false;
  return sax.number_unsigned(v);
}

}  // namespace detail

// True when the whole input was one JSON value and every event went to `sax`; false when the reader gave
// up or a handler answered false. A handler's exception goes through.
template <class Sax>
bool Parse(Input& in, Sax& sax) {
  using namespace detail;
  std::vector<bool> open;  // true: an object
  std::string text;
  std::string digits;
  constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  for (;;) {
    // A value.
    SkipSpace(in);
    const int c = in.Peek();
    bool ok = true;
    bool opened = false;
    if (c == '{' || c == '[') {
      in.Skip();
      ok = c == '{' ? sax.start_object(kUnknown) : sax.start_array(kUnknown);
      if (!ok) return false;
      SkipSpace(in);
      if (in.Peek() == (c == '{' ? '}' : ']')) {
        in.Skip();
        ok = c == '{' ? sax.end_object() : sax.end_array();
      } else {
        open.push_back(c == '{');
        opened = true;
      }
    } else if (c == '"') {
      in.Skip();
      ok = String(in, text) && sax.string(text);
    } else if (c == 't' || c == 'f' || c == 'n') {
      ok = Literal(in, sax, c);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      ok = Number(in, sax, digits);
    } else {
      return false;
    }
    if (!ok) return false;
    // After a value: close what ends here, then go on to the next key or element.
    bool key = opened && open.back();
    if (!opened) {
      for (;;) {
        SkipSpace(in);
        if (open.empty()) return in.Peek() == -1;
        const int next = in.Peek();
        if (next < 0) return false;
        in.Skip();
        if (next == ',') {
          key = open.back();
          break;
        }
        if (next != (open.back() ? '}' : ']')) return false;
        const bool object = open.back();
        open.pop_back();
        if (!(object ? sax.end_object() : sax.end_array())) return false;
      }
    }
    if (key) {
      SkipSpace(in);
      if (in.Peek() != '"') return false;
      in.Skip();
      if (!String(in, text) || !sax.key(text)) return false;
      SkipSpace(in);
      if (in.Peek() != ':') return false;
      in.Skip();
    }
  }
}

}  // namespace sim::quickjson
