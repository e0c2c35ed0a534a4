// Parser of the text form format: objects, properties, integers, strings, identifiers, sets,
// collections, binary data and lists.
#include <cctype>

#include "FormText.h"
#include "vcl/SysUtils.h"

namespace vcl::detail {
namespace {

// Turns form text into a tree of objects by recursive descent with one token of lookahead. Next is
// the lexer and leaves the current token in tok_; Object, Property and Value look at it, consume
// what they recognise and call each other for nested parts. Binary data bypasses the lexer and is
// read from the same position in the text. Errors go through Fail, which names the line and the
// token in tok_, so code that fails in the middle of a token first puts a fitting one there.
char16_t FromWindows1252(unsigned char c) {
  static const char16_t k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only 0x80 to 0x9F need the table. Any other byte has the same number in UTF-16, so 0xE9
  // becomes U+00E9.
  return c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : static_cast<char16_t>(c);
}

enum class Tok { End, Ident, Integer, String, Symbol };

// A String token carries its text twice, as bytes and as UTF-16 units. If ansiFits is false, ansi
// lacks the characters above 255 and only wide is complete.
struct Token {
  Tok kind = Tok::End;
  int line = 1;
  std::string text;  // identifier, symbol
  long long integer = 0;
  std::string ansi;
  bool ansiFits = true;
  std::u16string wide;
};

Token MakeToken(Tok kind, int line, std::string text = {}, long long integer = 0) {
  Token t;
  t.kind = kind;
  t.line = line;
  t.text = std::move(text);
  t.integer = integer;
  return t;
}

// Bounds on hostile text. A parsed node costs a few hundred bytes, and each component costs its owner a
// pass over the others when it joins; real forms stay far below these.
constexpr size_t kMaxFormBytes = 16 * 1024 * 1024;
constexpr int kMaxNodes = 100000;  // objects, items, properties and values
constexpr int kMaxObjects = 1000;

// Object, Property and Value are entered with tok_ on their first token and return with tok_ on
// the first token after them. A new grammar method has to keep to this, or its caller misreads
// what follows. The text is only viewed, so it must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    // Checked before the first Next. Fail is not used because tok_ is still the default token and
    // would be described as the end of the form.
    if (text.size() > kMaxFormBytes)
      throw EReadError(Format("Line 1: expected a form of at most %d bytes but found %d bytes",
                              static_cast<long long>(kMaxFormBytes), static_cast<long long>(text.size())));
    Next();
  }

  FormObject Parse() {
    FormObject root = Object();
    // One root object makes up the whole text; anything but blanks after its 'end' is an error.
    if (tok_.kind != Tok::End) Fail("the end of the form");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& expected) {
    throw EReadError(Format("Line %d: expected %s but found %s", tok_.line, expected, Describe(tok_)));
  }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::End:
        return "the end of the form";
      case Tok::Ident:
        return "'" + t.text + "'";
      case Tok::Integer:
        return "the integer " + IntToStr(t.integer);
      case Tok::String:
        return "a string";
      case Tok::Symbol:
        return "'" + t.text + "'";
    }
    return "?";
  }

  // Only an Ident token can be a keyword, so the quoted string 'end' does not close an object.
  bool IsKeyword(const char* word) const { return tok_.kind == Tok::Ident && SameText(tok_.text, word); }
  bool IsSymbol(char c) const {
    return tok_.kind == Tok::Symbol && tok_.text.size() == 1 && tok_.text[0] == c;
  }
  void Expect(char c) {
    if (!IsSymbol(c)) Fail(std::string("'") + c + "'");
    Next();
  }
  std::string ExpectIdent(const char* what) {
    if (tok_.kind != Tok::Ident) Fail(what);
    // The copy comes first because Next overwrites tok_.
    std::string s = tok_.text;
    Next();
    return s;
  }

  // "[n]" after an object or item header: the creation order of an inherited form, which reading ignores.
  void SkipOrderIndex() {
    if (!IsSymbol('[')) return;
    Next();
    if (tok_.kind != Tok::Integer) Fail("an integer");
    Next();
    Expect(']');
  }

  // Nesting is bounded so that hostile text cannot exhaust the stack.
  struct Depth {
    explicit Depth(Parser& p) : parser(p) {
      if (++parser.depth_ > 100) parser.Fail("at most 100 nested levels");
      parser.Count();
    }
    ~Depth() { --parser.depth_; }
    Parser& parser;
  };

  // Objects and values are counted through Depth, properties and collection items directly. An
  // object holding just X = 1 therefore costs three: the object, the property and the value.
  void Count() {
    if (++nodes_ > kMaxNodes) Fail(Format("at most %d properties and values", kMaxNodes));
  }

  FormObject Object() {
    Depth depth(*this);
    if (++objects_ > kMaxObjects) Fail(Format("at most %d components", kMaxObjects));
    FormObject o;
    o.line = tok_.line;
    if (IsKeyword("object") || IsKeyword("inline")) {
      o.inherited = false;
    } else if (IsKeyword("inherited")) {
      o.inherited = true;
    } else {
      Fail("'object' or 'inherited'");
    }
    Next();
    std::string first = ExpectIdent("a component name");
    // The first identifier is a name only if a colon follows. "object Button1: TButton" sets both
    // fields, while "object TButton" sets className and leaves name empty.
    if (IsSymbol(':')) {
      Next();
      o.name = first;
      o.className = ExpectIdent("a class name");
    } else {
      o.className = first;
    }
    SkipOrderIndex();
    // Text that stops before 'end' does not loop for ever: the End token goes to Property, where
    // ExpectIdent fails. Properties and children may be mixed in the text; each vector keeps its
    // own order, but the order between the two is lost.
    while (!IsKeyword("end")) {
      if (IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline"))
        o.children.push_back(Object());
      else
        o.properties.push_back(Property());
    }
    Next();
    return o;
  }

  FormProperty Property() {
    Count();
    FormProperty p;
    p.line = tok_.line;
    p.name = ExpectIdent("a property name, 'object' or 'end'");
    // The parts are joined without the blanks that may stand around the dots, so "Font . Height"
    // gives Font.Height.
    while (IsSymbol('.')) {
      Next();
      p.name.append(".").append(ExpectIdent("a property name after '.'"));
    }
    Expect('=');
    p.value = Value();
    return p;
  }

  FormValue Value() {
    Depth depth(*this);
    FormValue v;
    v.line = tok_.line;
    if (tok_.kind == Tok::Integer) {
      v.kind = FormValue::Kind::Integer;
      v.integer = tok_.integer;
      Next();
    } else if (IsSymbol('-')) {
      Next();
      if (tok_.kind != Tok::Integer) Fail("an integer after '-'");
      v.kind = FormValue::Kind::Integer;
      // In unsigned arithmetic: -$8000000000000000 is the lowest integer, not an overflow.
      v.integer = static_cast<long long>(0ULL - static_cast<unsigned long long>(tok_.integer));
      Next();
    } else if (tok_.kind == Tok::String) {
      v.kind = FormValue::Kind::String;
      // Joins strings linked by '+', which may stand on different lines because Next skips line
      // breaks. One piece with a character above 255 makes ansiFits false for the whole value.
      for (;;) {
        v.ansi += tok_.ansi;
        v.wide += tok_.wide;
        v.ansiFits = v.ansiFits && tok_.ansiFits;
        Next();
        if (!IsSymbol('+')) break;
        Next();
        if (tok_.kind != Tok::String) Fail("a string after '+'");
      }
    } else if (tok_.kind == Tok::Ident) {
      v.kind = FormValue::Kind::Ident;
      v.ident = tok_.text;
      Next();
      while (IsSymbol('.')) {  // a reference into another module: Module.Component
        Next();
        v.ident.append(".").append(ExpectIdent("an identifier after '.'"));
      }
    } else if (IsSymbol('[')) {
      v.kind = FormValue::Kind::Set;
      Next();
      // An empty set is allowed, but a comma must be followed by another element: "[a,]" fails in
      // ExpectIdent at the bracket.
      if (!IsSymbol(']')) {
        for (;;) {
          v.set.push_back(ExpectIdent("a set element"));
          if (IsSymbol(']')) break;
          Expect(',');
        }
      }
      Next();
    } else if (IsSymbol('<')) {
      v.kind = FormValue::Kind::Collection;
      Next();
      while (!IsSymbol('>')) {
        // Also ends the loop on text that stops early, since the End token is no 'item'.
        if (!IsKeyword("item")) Fail("'item' or '>'");
        Count();
        FormItem item;
        item.line = tok_.line;
        Next();
        SkipOrderIndex();
        while (!IsKeyword("end")) item.properties.push_back(Property());
        Next();
        v.items.push_back(std::move(item));
      }
      Next();
    } else if (IsSymbol('{')) {
      v.kind = FormValue::Kind::Binary;
      // Binary returns with pos_ just after '}' while tok_ is still the '{', so the Next below
      // fetches the token after the data. Calling Next before Binary would lex the hex digits as
      // identifiers and integers.
      v.binary = Binary();
      Next();
    } else if (IsSymbol('(')) {
      v.kind = FormValue::Kind::List;
      Next();
      while (!IsSymbol(')')) v.list.push_back(Value());
      Next();
    } else {
      Fail("a value");
    }
    return v;
  }

  // Hex digits up to '}' (the lexer stopped right after '{').
  std::vector<uint8_t> Binary() {
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs. Blanks and line breaks do not reset
    // it, so a pair may be split across lines.
    int pending = -1;
    for (;;) {
      if (pos_ >= text_.size()) {
        // Without this the message would report the opening '{' and its line.
        tok_ = MakeToken(Tok::End, line_);
        Fail("'}'");
      }
      const char c = text_[pos_++];
      if (c == '}') break;
      if (c == '\n') {
        // Next does not see these line breaks, so they are counted here to keep later line numbers
        // right.
        ++line_;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) {
        tok_ = MakeToken(Tok::Symbol, line_, std::string(1, c));
        Fail("a hexadecimal digit or '}'");
      }
      if (pending < 0) {
        pending = digit;
      } else {
        // The first digit is the high half: "4A" gives 4 * 16 + 10 = 74.
        bytes.push_back(static_cast<uint8_t>(pending * 16 + digit));
        pending = -1;
      }
    }
    if (pending >= 0) {
      tok_ = MakeToken(Tok::Symbol, line_, "}");
      Fail("an even number of hexadecimal digits");
    }
    return bytes;
  }

  void Next() {
    // Skip blanks.
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else {
        break;
      }
    }
    // Clears what the previous token left, since the string branch appends to ansi and wide. The
    // fresh token has kind End, which is the result when only blanks were left.
    tok_ = Token{};
    tok_.line = line_;
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    auto isAlpha = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_'; };
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (isAlpha(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && (isAlpha(text_[pos_]) || isDigit(text_[pos_]))) ++pos_;
      tok_.kind = Tok::Ident;
      tok_.text = std::string(text_.substr(start, pos_ - start));
      return;
    }
    if (isDigit(c) || c == '$') {
      const bool hex = c == '$';
      // Moves past the '$', so digits holds the number alone and a lone '$' leaves it empty.
      size_t start = hex ? ++pos_ : pos_;
      while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_])) &&
             (hex || isDigit(text_[pos_])))
        ++pos_;
      const std::string digits(text_.substr(start, pos_ - start));
      // Sixteen hex digits fill 64 bits, and 18 decimal digits stay below the limit of long long,
      // so stoull cannot go out of range. Leading zeros count towards the length.
      if (digits.empty() || digits.size() > (hex ? 16u : 18u)) {
        tok_.kind = Tok::Symbol;
        tok_.text = hex ? "$" : digits;
        Fail("an integer");
      }
      // A number must not run straight into a letter, '_' or '.': 12a and 1.5 are errors here and
      // are not split into two tokens.
      if (pos_ < text_.size() && (text_[pos_] == '.' || isAlpha(text_[pos_]))) {
        tok_.kind = Tok::Symbol;
        tok_.text = digits + text_[pos_];
        Fail(text_[pos_] == '.' ? "an integer (floating-point values are not supported)" : "an integer");
      }
      tok_.kind = Tok::Integer;
      tok_.integer = static_cast<long long>(std::stoull(digits, nullptr, hex ? 16 : 10));
      // Up to eight hex digits are read as a signed 32-bit number: $FFFFFFFF is -1. With a ninth
      // digit, $0FFFFFFFF, it is 4294967295.
      if (hex && digits.size() <= 8) tok_.integer = static_cast<int32_t>(static_cast<uint32_t>(tok_.integer));
      return;
    }
    if (c == '\'' || c == '#') {
      tok_.kind = Tok::String;
      // Quoted parts and #nnn codes that touch form one token, so 'a'#13'b' is a string of three
      // characters.
      while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
        if (text_[pos_] == '\'') {
          ++pos_;
          for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') {
              tok_ = MakeToken(Tok::End, line_);
              Fail("the closing quote of the string");
            }
            const char ch = text_[pos_++];
            if (ch == '\'') {
              // A doubled quote stands for one quote in the text, a single one ends the part:
              // 'It''s' gives It's.
              if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
              } else {
                break;
              }
            }
            tok_.ansi += ch;
            tok_.wide += FromWindows1252(static_cast<unsigned char>(ch));
          }
        } else {
          ++pos_;
          size_t start = pos_;
          while (pos_ < text_.size() && isDigit(text_[pos_]) && pos_ - start < 6) ++pos_;
          if (start == pos_) {
            tok_ = MakeToken(Tok::Symbol, line_, "#");
            Fail("a character code after '#'");
          }
          // The six digits at most that were taken above keep stoul in range; they still reach
          // past 65535, so 70000 is rejected below.
          const unsigned long code = std::stoul(std::string(text_.substr(start, pos_ - start)));
          if (code > 0xFFFF) {
            tok_ = MakeToken(Tok::Integer, line_, {}, static_cast<long long>(code));
            Fail("a character code up to 65535");
          }
          // A code goes into wide unconverted, unlike a quoted byte: #128 gives U+0080, but the
          // byte 0x80 between quotes goes through FromWindows1252 and gives U+20AC.
          if (code > 255)
            tok_.ansiFits = false;
          else
            tok_.ansi += static_cast<char>(code);
          tok_.wide += static_cast<char16_t>(code);
        }
      }
      return;
    }
    tok_.kind = Tok::Symbol;
    tok_.text = std::string(1, c);
    ++pos_;
    if (c == '{') return;  // the caller reads the hex digits straight from the text
    static const std::string_view kSymbols = "=:.,+-[]<>(){}";
    if (kSymbols.find(c) == std::string_view::npos) {
      // An unprintable byte is shown by its number, such as #7, to keep the message readable.
      tok_.text = std::isprint(static_cast<unsigned char>(c))
                      ? std::string(1, c)
                      : Format("#%d", static_cast<int>(static_cast<unsigned char>(c)));
      Fail("a name, a value or a symbol");
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  int depth_ = 0;
  int nodes_ = 0;
  int objects_ = 0;
  Token tok_;
};

}  // namespace

// Uses a new parser for each call, so the limits on nodes and objects apply to one form. The
// result owns its strings, and the text may be freed afterwards.
FormObject ParseForm(std::string_view text) {
  return Parser(text).Parse();
}

std::string DescribeValue(const FormValue& value) {
  switch (value.kind) {
    case FormValue::Kind::Integer:
      return "the integer " + IntToStr(value.integer);
    case FormValue::Kind::String:
      return "a string";
    case FormValue::Kind::Ident:
      return "the identifier " + value.ident;
    case FormValue::Kind::Set:
      return "a set";
    case FormValue::Kind::Collection:
      return "a collection";
    case FormValue::Kind::Binary:
      return "binary data";
    case FormValue::Kind::List:
      return "a list";
  }
  return "?";
}

}  // namespace vcl::detail
