// The text form format parsed into a tree of objects, properties and values, with line numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::detail {

struct FormProperty;

struct FormItem {
  int line = 0;
  std::vector<FormProperty> properties;
};

struct FormValue {
  enum class Kind { Integer, String, Ident, Set, Collection, Binary, List };
  Kind kind = Kind::Integer;
  int line = 0;
  long long integer = 0;
  std::string ansi;      // string: quoted bytes as they stand, #nnn as a byte
  bool ansiFits = true;  // no #nnn above 255
  std::u16string wide;   // string: quoted bytes from Windows-1252, #nnn as a UTF-16 unit
  std::string ident;     // identifier
  std::vector<std::string> set;
  std::vector<FormItem> items;
  std::vector<uint8_t> binary;
  std::vector<FormValue> list;
};

struct FormProperty {
  int line = 0;
  std::string name;  // may be dotted: Font.Height
  FormValue value;
};

struct FormObject {
  int line = 0;
  bool inherited = false;
  std::string name;
  std::string className;
  std::vector<FormProperty> properties;
  std::vector<FormObject> children;
};

// EReadError "Line <n>: expected ... but found ..." on malformed text.
FormObject ParseForm(std::string_view text);

// What a value is, for messages: "an integer", "a string", "the identifier Foo", ...
std::string DescribeValue(const FormValue& value);

}  // namespace vcl::detail
