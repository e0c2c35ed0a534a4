// winsim: the registry's key tree and the reading and writing of its .reg text form.
#include "registry_store.h"

#include <algorithm>
#include <cstdio>

#include "codepage.h"

namespace winsim::reg {

// Holds registry keys in memory and converts them to and from .reg text. A Key pairs vectors of
// subkeys and values with indexes by case-folded name; removals and out-of-order additions merely
// set a flag, and the vectors are tidied when a list is next asked for. Writing walks a tree or
// formats a single section. Reading goes from ParseText or ApplyText through ReadLines to Parser,
// which edits the tree with the same Key methods. A root's number indexes kRootNames, the short
// names and Tree::roots alike, so their orders must agree.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

namespace {

// Both indexes are keyed by this form, so a lookup or insertion that skipped it would treat names
// differing in case as different.
std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (auto& c : out) c = cp::FoldCase(c);
  return out;
}

}  // namespace

Key::~Key() {
  // Takes the subtree apart with a list instead of recursion, so the stack does not grow with the
  // depth of the tree. Each key hands its children to the list before it is destroyed.
  std::vector<std::unique_ptr<Key>> pending = std::move(subkeys_);
  while (!pending.empty()) {
    std::unique_ptr<Key> key = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : key->subkeys_) pending.push_back(std::move(sub));
    key->subkeys_.clear();  // so that this key's own destructor finds nothing below it
  }
}

// Changes the vector from a const method, so even a reader needs the lock that a writer holds.
// Removed keys are destroyed here; sorting moves the owning pointers and not the keys, so the
// addresses in subkeyIndex_ stay right.
void Key::SettleSubkeys() const {
  if (!subkeysUnsettled_) return;
  std::erase_if(subkeys_, [](const std::unique_ptr<Key>& k) { return k->removed_; });
  std::stable_sort(subkeys_.begin(), subkeys_.end(),
                   [](const auto& a, const auto& b) { return cp::CompareNoCase(a->Name(), b->Name()) < 0; });
  subkeysUnsettled_ = false;
}

void Key::SettleValues() const {
  if (!valuesUnsettled_) return;
  size_t kept = 0;
  // Closes the gaps in place, keeping the order. With a, b, c and b removed, a stays in slot 0, c
  // moves from slot 2 to slot 1 and its index entry becomes 1.
  for (size_t i = 0; i < values_.size(); ++i) {
    if (valueRemoved_[i]) continue;
    // The test avoids moving a value onto itself, which could lose its contents.
    if (kept != i) values_[kept] = std::move(values_[i]);
    // The result of find is used unchecked: RemoveValue erases index entries just for the slots
    // skipped above, so a kept value has one.
    index_.find(Folded(values_[kept].name))->second = kept;
    ++kept;
  }
  values_.resize(kept);
  valueRemoved_.assign(kept, false);
  valuesUnsettled_ = false;
}

const std::vector<std::unique_ptr<Key>>& Key::Subkeys() const {
  SettleSubkeys();
  return subkeys_;
}

const std::vector<Value>& Key::Values() const {
  SettleValues();
  return values_;
}

Key* Key::FindSubkey(std::u16string_view name) const {
  // Needs no settling, because RemoveSubkey takes the name out of the index at once.
  auto it = subkeyIndex_.find(Folded(name));
  return it == subkeyIndex_.end() ? nullptr : it->second;
}

Key* Key::AddSubkey(std::u16string name) {
  auto [it, added] = subkeyIndex_.try_emplace(Folded(name), nullptr);
  if (!added) return it->second;
  // Names added in rising order leave the flag clear, so loading a sorted text needs no sort.
  // After "b", adding "c" keeps the order and adding "a" breaks it.
  if (!subkeys_.empty() && cp::CompareNoCase(subkeys_.back()->Name(), name) >= 0) subkeysUnsettled_ = true;
  it->second = subkeys_.emplace_back(std::make_unique<Key>(std::move(name))).get();
  return it->second;
}

bool Key::RemoveSubkey(std::u16string_view name) {
  auto it = subkeyIndex_.find(Folded(name));
  if (it == subkeyIndex_.end()) return false;
  Key* key = it->second;
  subkeyIndex_.erase(it);
  // The subtree is freed now, but the emptied key stays in subkeys_ until the next settling, so
  // removing many siblings costs one sweep. With its index entry gone, the same name can be added
  // again at once as a new key.
  key->Clear();
  key->removed_ = true;
  subkeysUnsettled_ = true;
  return true;
}

const Value* Key::FindValue(std::u16string_view name) const {
  auto it = index_.find(Folded(name));
  // The pointer leads into values_, so it must not be kept across a SetValue or a call that
  // settles the values.
  return it == index_.end() ? nullptr : &values_[it->second];
}

void Key::SetValue(std::u16string name, DWORD type, std::vector<uint8_t> data) {
  // The new entry's position is the vector's present size, removed slots included, which is where
  // push_back puts the value below.
  auto [it, added] = index_.try_emplace(Folded(name), values_.size());
  if (!added) {
    Value& v = values_[it->second];
    v.type = type;  // the value keeps the case it was created with
    v.data = std::move(data);
    return;
  }
  values_.push_back(Value{std::move(name), type, std::move(data)});
  valueRemoved_.push_back(false);
}

bool Key::RemoveValue(std::u16string_view name) {
  auto it = index_.find(Folded(name));
  if (it == index_.end()) return false;
  const size_t position = it->second;
  index_.erase(it);
  // The data is released but the slot stays, since erasing it would shift later values and make
  // their index positions wrong.
  values_[position].data = {};
  valueRemoved_[position] = true;
  valuesUnsettled_ = true;
  return true;
}

void Key::Clear() {
  subkeys_.clear();
  subkeyIndex_.clear();
  values_.clear();
  valueRemoved_.clear();
  index_.clear();
  subkeysUnsettled_ = valuesUnsettled_ = false;
}

std::u16string FromUtf16Bytes(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Low byte first; an odd last byte is ignored, so 41 00 42 gives just "A".
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

std::vector<uint8_t> ToUtf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

std::vector<std::u16string> SplitPath(std::u16string_view path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  // Empty names are dropped, so "\A\\B\" gives {A, B} and an empty path gives no names. The loop
  // ends because a search that finds no separator sets start to size + 1.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string JoinPath(int root, const std::vector<std::u16string>& path) {
  std::string out = kRootNames[root];
  for (const auto& name : path) {
    out += '\\';
    out += cp::WideToUtf8(name);
  }
  return out;
}

std::optional<int> RootFromName(std::string_view name) {
  static const char* const kShort[kRootCount] = {"HKCR", "HKCU", "HKLM"};
  // Folds ASCII letters only, which is enough for the fixed root names: "hkcu" matches the second
  // short name and gives 1.
  auto equal = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
  };
  for (int i = 0; i < kRootCount; ++i)
    if (equal(name, kRootNames[i]) || equal(name, kShort[i])) return i;
  return std::nullopt;
}

// ---- writing ----

namespace {

// The writer and ReadLines share this text, and the reader compares the whole trimmed line with
// it, case included.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : cp::WideToUtf8(text)) {
    // ReadQuoted undoes this by taking whatever follows a backslash literally. Working on UTF-8
    // bytes is sound, as bytes of multibyte characters are 0x80 or above and cannot equal either
    // character.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A REG_SZ is written as a quoted string when it reads back unchanged: one terminating NUL, no line breaks.
std::optional<std::u16string> PlainString(const std::vector<uint8_t>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text = FromUtf16Bytes(data);
  // Bytes 41 00 00 00 give "A"; 41 00 alone has no terminator and is left to the hex form, which
  // keeps the missing NUL.
  if (text.back() != 0) return std::nullopt;
  text.pop_back();
  // The count of 3 takes in the literal's own terminator, so a string with an inner NUL goes to
  // hex too. Line breaks must, because the reader splits its text at them.
  if (text.find_first_of(u"\r\n", 0, 3) != std::u16string::npos) return std::nullopt;  // includes NUL
  return text;
}

void AppendHex(std::string& line, const std::vector<uint8_t>& data) {
  // Starts from the text already on the line, so the name and prefix count towards the width.
  // After "v"=hex: (8 columns) 23 bytes fit before column 77 forces a break; a continuation line,
  // starting at 2, holds 25.
  size_t column = line.size();
  for (size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    line += byte;
    column += 2;
    // Commas and breaks come only between bytes, because ParseHexBytes rejects a list that ends in
    // a comma.
    if (i + 1 < data.size()) {
      line += ',';
      ++column;
      if (column > 76) {
        line += "\\\n  ";
        column = 2;
      }
    }
  }
}

void AppendValue(std::string& out, const Value& v) {
  std::string line = v.name.empty() ? "@=" : Quote(v.name) + "=";
  std::optional<std::u16string> plain;
  // A REG_SZ that PlainString turns down falls through to hex(1), and a REG_DWORD that is not four
  // bytes long to hex(4), so unusual data keeps its exact bytes.
  if (v.type == REG_SZ && (plain = PlainString(v.data))) {
    line += Quote(*plain);
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    char text[32];
    std::snprintf(
        text, sizeof text, "dword:%08x",
        static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (v.data[3] << 24)));
    line += text;
  } else {
    if (v.type == REG_BINARY) {
      line += "hex:";
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(v.type));
      line += text;
    }
    AppendHex(line, v.data);
  }
  out += line + "\n";
}

// `section` is the key's full path; each level extends it in place, so writing stays linear in the output.
void AppendKey(std::string& out, std::string& section, const Key& key, bool always) {
  // A root without values gets no section, but a subkey does even when empty, since its section is
  // the one thing that makes it exist when the text is read.
  if (always || !key.Values().empty()) {
    out += "[" + section + "]\n";
    for (const auto& v : key.Values()) AppendValue(out, v);
    out += "\n";
  }
  for (const auto& sub : key.Subkeys()) {
    size_t length = section.size();
    section += '\\';
    section += cp::WideToUtf8(sub->Name());
    AppendKey(out, section, *sub, true);
    // Cuts the path back to this key's, ready for the next sibling.
    section.resize(length);
  }
}

std::string SectionLine(int root, const std::vector<std::u16string>& path, bool deleting = false) {
  return (deleting ? "[-" : "[") + JoinPath(root, path) + "]\n";
}

}  // namespace

std::string FormatTree(const Tree& tree) {
  std::string out = std::string(kHeader) + "\n\n";
  for (int r = 0; r < kRootCount; ++r) {
    std::string section = kRootNames[r];
    AppendKey(out, section, tree.roots[r], false);
  }
  return out;
}

std::string FormatSubtree(int root, const std::vector<std::u16string>& path, const Key& key) {
  std::string out = std::string(kHeader) + "\n\n";
  std::string section = JoinPath(root, path);
  // Passing true gives the top key its section even when it has no values.
  AppendKey(out, section, key, true);
  return out;
}

// The section formatters write no header line, so their text alone would fail in ParseText;
// ApplyText accepts it.
std::string KeySection(int root, const std::vector<std::u16string>& path) {
  return SectionLine(root, path) + "\n";
}

std::string ValueSection(int root, const std::vector<std::u16string>& path, const Value& value) {
  std::string out = SectionLine(root, path);
  AppendValue(out, value);
  return out + "\n";
}

std::string ValueDeletionSection(int root, const std::vector<std::u16string>& path,
                                 std::u16string_view name) {
  return SectionLine(root, path) + (name.empty() ? std::string("@") : Quote(name)) + "=-\n\n";
}

std::string KeyDeletionSection(int root, const std::vector<std::u16string>& path) {
  return SectionLine(root, path, true) + "\n";
}

// ---- reading ----

namespace {

std::string Decode(std::string_view text) {
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
      static_cast<unsigned char>(text[1]) == 0xFE) {
    // The loop starts after the two-byte mark and drops an odd last byte. Everything past this
    // function then handles UTF-8 alone.
    std::u16string wide;
    for (size_t i = 2; i + 1 < text.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                    (static_cast<unsigned char>(text[i + 1]) << 8));
    return cp::WideToUtf8(wide);
  }
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return std::string(text);
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads a quoted string at the start of `s` (which starts with '"'); advances `s` past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view& s) {
  std::string out;
  size_t i = 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') break;
    if (c == '\\') {
      if (i + 1 >= s.size()) return std::nullopt;
      out += s[++i];
    } else {
      out += c;
    }
  }
  // The text ran out before a closing quote. Failing here or above leaves `s` where it was.
  if (i >= s.size()) return std::nullopt;
  s.remove_prefix(i + 1);
  return out;
}

int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  s = TrimView(s);
  if (s.empty()) return true;
  size_t start = 0;
  // The bound includes size() so that a trailing comma is seen as an empty last byte and refused:
  // "01," fails, while "1,ff" gives 01 FF. On failure `out` may already hold some bytes.
  while (start <= s.size()) {
    size_t end = s.find(',', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view byte = TrimView(s.substr(start, end - start));
    if (byte.empty() || byte.size() > 2) return false;
    unsigned value = 0;
    for (char c : byte) {
      int d = HexDigit(c);
      if (d < 0) return false;
      value = value * 16 + d;
    }
    out.push_back(static_cast<uint8_t>(value));
    start = end + 1;
  }
  return true;
}

// Applies one logical line at a time. Section chooses the key that later ValueLine calls write to;
// both return nothing on success or a message, to which ReadLines adds the line number.
struct Parser {
  explicit Parser(Tree& into) : tree(into) {}

  Tree& tree;
  Key* current = nullptr;  // null: before the first section or inside a deleted one
  // Lets ValueLine tell a deleted section from text before the first one: values in the former are
  // checked and dropped, in the latter they are an error.
  bool deleting = false;
  // The last section's root, path, names and the key at each of its levels: a written tree names every key
  // by its whole path, so that each section would otherwise convert and walk its parent's path again.
  // Forgotten at any deletion, which may remove those keys.
  int lastRoot = -1;
  std::string lastPath;
  std::vector<std::u16string> lastNames;
  std::vector<Key*> lastKeys;

  std::optional<std::string> Section(std::string_view body) {
    deleting = !body.empty() && body.front() == '-';
    if (deleting) body.remove_prefix(1);
    size_t slash = body.find('\\');
    auto root = RootFromName(body.substr(0, slash));
    if (!root) return "unknown root key '" + std::string(body.substr(0, slash)) + "'";
    const std::string_view path =
        slash == std::string_view::npos ? std::string_view() : body.substr(slash + 1);
    // A key below the last section's: only the names after its path are new (the text is split at a '\\',
    // which no UTF-8 sequence holds).
    const bool below = !deleting && lastRoot == *root && !lastPath.empty() && path.size() > lastPath.size() &&
                       path[lastPath.size()] == '\\' && path.starts_with(lastPath);
    auto names = SplitPath(cp::Utf8ToWide(below ? path.substr(lastPath.size() + 1) : path));
    if ((below ? lastNames.size() : 0) + names.size() > kMaxDepth)
      return "key nested too deep (more than " + std::to_string(kMaxDepth) + " levels)";
    for (const auto& name : names)
      if (name.size() > kMaxKeyName)
        return "key name longer than " + std::to_string(kMaxKeyName) + " characters";
    // The machine's classes are kept as HKEY_CLASSES_ROOT, whichever of their two names a text uses.
    if (*root == kLocalMachine && names.size() >= 2 && cp::EqualNoCase(names[0], u"Software") &&
        cp::EqualNoCase(names[1], u"Classes")) {
      root = kClassesRoot;
      names.erase(names.begin(), names.begin() + 2);
    }
    Key* key = &tree.roots[*root];
    if (deleting) {
      if (names.empty()) {
        // A root cannot be removed, so deleting it just empties it.
        key->Clear();
      } else {
        // Stops at the first missing name: deleting a key that does not exist is not an error.
        for (size_t i = 0; key && i + 1 < names.size(); ++i) key = key->FindSubkey(names[i]);
        if (key) key->RemoveSubkey(names.back());
      }
      current = nullptr;
      // No root has this number, so the next section shares nothing and empties lastKeys before it
      // is read.
      lastRoot = -1;
      return std::nullopt;
    }
    if (!below) {
      // Keeps the levels both paths have in common: after {Software, A, B}, the path {Software, A,
      // C} shares two, so just C is added, below the key of A. Names are compared with their case;
      // a difference only costs extra lookups, since AddSubkey returns the existing key.
      size_t shared = 0;
      if (lastRoot == *root)
        while (shared < names.size() && shared < lastNames.size() && names[shared] == lastNames[shared])
          ++shared;
      lastKeys.resize(shared);
      lastNames.resize(shared);
      names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(shared));
    }
    // With no shared level the walk starts at the root key set above.
    if (!lastKeys.empty()) key = lastKeys.back();
    for (auto& name : names) {
      // The name is copied here because the next line still needs it.
      lastKeys.push_back(key = key->AddSubkey(name));
      lastNames.push_back(std::move(name));
    }
    lastRoot = *root;
    lastPath = path;
    current = key;
    return std::nullopt;
  }

  // The line must not be empty; ReadLines passes only lines that begin with a quote or '@'. '@'
  // leaves the name empty, which is how the default value is stored.
  std::optional<std::string> ValueLine(std::string_view line) {
    std::u16string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else {
      auto quoted = ReadQuoted(line);
      if (!quoted) return std::string("unterminated value name");
      name = cp::Utf8ToWide(*quoted);
    }
    line = TrimView(line);
    if (line.empty() || line.front() != '=') return std::string("expected '=' after the value name");
    line = TrimView(line.substr(1));
    if (!current && !deleting) return std::string("value outside a [key] section");
    if (line == "-") {
      // The result is ignored, so deleting a value that is not there succeeds.
      if (current) current->RemoveValue(name);
      return std::nullopt;
    }
    DWORD type;
    std::vector<uint8_t> data;
    if (!line.empty() && line.front() == '"') {
      auto text = ReadQuoted(line);
      if (!text || !TrimView(line).empty()) return std::string("malformed string data");
      type = REG_SZ;
      // The quoted form leaves out the terminating NUL that PlainString removed, so it is put
      // back: "A" becomes 41 00 00 00.
      data = ToUtf16Bytes(cp::Utf8ToWide(*text) + u'\0');
    } else if (line.substr(0, 6) == "dword:") {
      std::string_view digits = line.substr(6);
      // At most eight digits, so the value fits in 32 bits. Fewer are accepted: dword:1f is stored
      // as 1F 00 00 00.
      if (digits.empty() || digits.size() > 8) return std::string("malformed dword data");
      unsigned value = 0;
      for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) return std::string("malformed dword data");
        value = value * 16 + d;
      }
      type = REG_DWORD;
      data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    } else if (line.substr(0, 4) == "hex:" || line.substr(0, 4) == "hex(") {
      size_t colon = line.find(':');
      type = REG_BINARY;
      if (line[3] == '(') {
        // For "hex(2):" the colon is at 6 and the slice is "2)", giving type 2. Without a colon
        // the slice is empty and the line is refused, so colon + 1 below is a real position.
        std::string_view digits = line.substr(4, colon == std::string_view::npos ? 0 : colon - 4);
        if (colon == std::string_view::npos || digits.size() < 2 || digits.back() != ')')
          return std::string("malformed hex type");
        digits.remove_suffix(1);
        type = 0;
        for (char c : digits) {
          int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
          if (d < 0 || digits.size() > 8) return std::string("malformed hex type");
          type = type * 16 + d;
        }
      }
      if (!ParseHexBytes(line.substr(colon + 1), data)) return std::string("malformed hex data");
    } else {
      return "unrecognised value data '" + std::string(line) + "'";
    }
    if (current) current->SetValue(std::move(name), type, std::move(data));
    return std::nullopt;
  }
};

}  // namespace

namespace {

// Reads the lines of `text` into `tree`; `headerSeen` false: the text must begin with the header line.
std::optional<std::string> ReadLines(std::string_view text, Tree& tree, size_t lineNumber, bool headerSeen) {
  Parser parser{tree};
  size_t pos = 0;
  auto fail = [](size_t number, const std::string& why) {
    return "line " + std::to_string(number) + ": " + why;
  };
  auto lineAt = [&](size_t from, size_t& end) {
    end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    return TrimView(text.substr(from, end - from));
  };
  // Undone by the increment for each line read, so the first line carries the number the caller
  // gave.
  --lineNumber;
  while (pos < text.size()) {
    size_t end;
    std::string logical(lineAt(pos, end));
    pos = end + 1;
    // Continuation lines advance the count, but an error is reported at the line where the value
    // began.
    size_t first = ++lineNumber;
    // A hex value continues on the next line after a trailing backslash.
    if (logical.find("=hex") != std::string::npos) {
      while (!logical.empty() && logical.back() == '\\' && pos < text.size()) {
        logical.pop_back();
        logical += lineAt(pos, end);
        pos = end + 1;
        ++lineNumber;
      }
    }
    // Blank lines and ';' comments are skipped before the header check, so they may come ahead of
    // the header.
    if (logical.empty() || logical.front() == ';') continue;
    if (!headerSeen) {
      if (logical != kHeader) return fail(first, std::string("expected \"") + kHeader + "\"");
      headerSeen = true;
      continue;
    }
    std::optional<std::string> error;
    if (logical.front() == '[') {
      // Also guards the slice below: a lone "[" fails here, so at least two characters remain to
      // strip.
      if (logical.back() != ']') return fail(first, "missing ']' at the end of the key line");
      error = parser.Section(std::string_view(logical).substr(1, logical.size() - 2));
    } else if (logical.front() == '"' || logical.front() == '@') {
      error = parser.ValueLine(logical);
    } else {
      error = "unrecognised line '" + logical + "'";
    }
    // Reading stops at the first error, and what earlier lines did stays in the tree.
    if (error) return fail(first, *error);
  }
  // Reached without a header when the text had nothing but blank or comment lines: blank text
  // counts as an empty registry, comments alone do not.
  if (!headerSeen && text.find_first_not_of(" \t\r\n") != std::string_view::npos)
    return fail(1, std::string("expected \"") + kHeader + "\"");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseText(std::string_view raw, Tree& tree) {
  tree.Clear();
  auto error = ReadLines(Decode(raw), tree, 1, false);
  // Clears what was read before the error, so a caller sees the whole text or an empty tree.
  if (error) tree.Clear();
  return error;
}

std::optional<std::string> ApplyText(std::string_view text, Tree& tree, size_t firstLine) {
  // Adds to the tree as it stands, without clearing it or decoding, so the text must already be
  // UTF-8 with no byte order mark. After an error the earlier lines remain applied. firstLine lets
  // messages count from the text's position in a larger one.
  return ReadLines(text, tree, firstLine, true);
}

}  // namespace winsim::reg
