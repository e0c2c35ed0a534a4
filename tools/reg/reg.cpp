// reg: the native registry tool; query, add, delete and export in the forms and wording of Windows' reg.exe.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <winapi.h>

#include "qp/com/registry.h"
#include "winsim/control.h"

namespace {

constexpr char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.";

// The first call only measures, the second fills the string. Lengths are passed explicitly, so no
// terminator is counted and embedded nulls survive. Empty text returns early because the API
// refuses a length of 0.
std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  if (utf8.empty()) return out;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  out.resize(n);
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The reverse of Utf16, with the same two calls and the same early return; registry names and text
// pass through it on their way to the console.
std::string Utf8(std::u16string_view wide) {
  std::string out;
  if (wide.empty()) return out;
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                              nullptr);
  out.resize(n);
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact. That is
// enough for root names, switches, operations and yes/no answers.
std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c -= 32;
  return s;
}

// Value names compare without regard to case, as the registry compares them.
bool SameName(const std::u16string& a, const std::u16string& b) {
  // In Latin-1 the small letters from 0xE0 to 0xFE lie 32 above their capitals, as in ASCII: 0xE9
  // folds to 0xC9. 0xF7 is the division sign, not a letter, and is left out. Other characters must
  // match exactly.
  auto fold = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 32 : c;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

using Key = qp::com::UniqueHKey;

// `display` carries the long root name whichever form was typed. `sub` is UTF-16 for the wide
// registry calls and is empty when the root alone was named.
struct KeyName {
  HKEY root;
  std::string display;  // "HKEY_CURRENT_USER\Software\X"
  std::u16string sub;   // "Software\X"
};

// Splits a typed key into root and subkey. "hkcu\Software\X\" loses its last backslash, matches
// HKCU and gives display "HKEY_CURRENT_USER\Software\X" with sub "Software\X". An unknown root
// gives nullopt, which callers report as an invalid key name.
std::optional<KeyName> ParseKeyName(std::string text) {
  while (!text.empty() && text.back() == '\\') text.pop_back();
  size_t slash = text.find('\\');
  // With no backslash `slash` is npos, and substr then takes the whole text as the root.
  std::string root = Upper(text.substr(0, slash));
  static const struct {
    const char* shortName;
    const char* longName;
    HKEY key;
  } kRoots[] = {{"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}};
  for (const auto& r : kRoots) {
    if (root == r.shortName || root == r.longName) {
      std::string rest = slash == std::string::npos ? "" : text.substr(slash + 1);
      return KeyName{r.key, rest.empty() ? r.longName : std::string(r.longName) + "\\" + rest, Utf16(rest)};
    }
  }
  return std::nullopt;
}

const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    case 11:
      return "REG_QWORD";
    default:
      return "REG_UNKNOWN";
  }
}

// Chooses the printed form by type. Data that fits no special case, such as a REG_DWORD that isn't
// four bytes long, falls through to plain hex digits.
std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
  auto text = [&] {
    std::u16string s;
    // Units are stored low byte first. Testing `i + 1` skips an odd last byte and also holds for
    // empty data, where `size() - 1` would wrap around.
    for (size_t i = 0; i + 1 < data.size(); i += 2) s += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return s;
  };
  char buffer[32];
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::u16string s = text();
    // Stored text usually includes its terminator; cutting at the first null keeps it, and
    // whatever follows it, out of the output.
    if (auto nul = s.find(u'\0'); nul != std::u16string::npos) s.resize(nul);
    return Utf8(s);
  }
  if (type == REG_MULTI_SZ) {
    std::u16string s = text();
    while (!s.empty() && s.back() == 0) s.pop_back();
    std::string out;
    size_t start = 0;
    // The closing nulls are gone by now, so the units a, NUL, b print as a\0b, with a visible
    // backslash and zero between the strings. `<=` lets an empty last piece through; an empty list
    // makes one pass and prints nothing.
    while (start <= s.size()) {
      size_t end = s.find(u'\0', start);
      if (end == std::u16string::npos) end = s.size();
      if (start > 0) out += "\\0";
      out += Utf8(s.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  // The size test guards the four reads below. Bytes 10 00 00 00 print as 0x10.
  if (type == REG_DWORD && data.size() == 4) {
    std::snprintf(buffer, sizeof buffer, "0x%x",
                  static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24)));
    return buffer;
  }
  std::string out;
  for (BYTE b : data) {
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    out += buffer;
  }
  return out;
}

std::vector<qp::com::reg::WValue> ReadValues(HKEY key) {
  return qp::com::reg::Values<char16_t>(key);
}

std::vector<std::u16string> ReadSubkeys(HKEY key) {
  return qp::com::reg::SubkeyNames<char16_t>(key);
}

void PrintValue(const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
  std::cout << "    " << (name.empty() ? "(Default)" : Utf8(name)) << "    " << TypeName(type) << "    "
            << FormatData(type, data) << "\n";
}

// Like InvalidKey, Failure and Canceled it returns the exit code 1, so a caller can print the
// message and leave in one return statement.
int Syntax(const std::string& op) {
  std::cerr << "ERROR: Invalid syntax.\nType \"REG " << op << " /?\" for usage.\n";
  return 1;
}

int InvalidKey(const std::string& op) {
  std::cerr << "ERROR: Invalid key name.\nType \"REG " << op << " /?\" for usage.\n";
  return 1;
}

// Turns a registry error code into a message; codes without wording of their own are shown by
// number.
int Failure(LONG rc) {
  if (rc == ERROR_FILE_NOT_FOUND) {
    std::cerr << kNotFound << "\n";
  } else if (rc == ERROR_ACCESS_DENIED) {
    std::cerr << "ERROR: Access is denied.\n";
  } else {
    std::cerr << "ERROR: The registry operation failed (error " << rc << ").\n";
  }
  return 1;
}

// End of input counts as No, so a script run without a console never overwrites or deletes by
// accident; /f, or /y for export, skips the question.
bool Confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  answer = Upper(answer);
  return answer == "Y" || answer == "YES";
}

int Canceled() {
  std::cout << "The operation was canceled by the user.\n";
  return 1;
}

int Done() {
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// Options after the key: switches (/x or -x, any case) and their arguments.
struct Options {
  // The optional separates a switch not given from one given an empty argument.
  std::optional<std::string> v;  // /v NAME
  bool ve = false, va = false, s = false, f = false, y = false;
  std::optional<std::string> t, d;
  std::vector<std::string> positional;
  bool bad = false;
};

// `allowed` lists the operation's switches with a space on both sides of each, so looking for " V
// " doesn't match inside " VE ". Errors only set `bad`; the caller must test it before using the
// rest.
Options ParseOptions(const std::vector<std::string>& args, size_t from, const std::string& allowed) {
  Options o;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "/" or "-" is too short to be a switch and counts as positional.
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) {
      o.positional.push_back(a);
      continue;
    }
    std::string sw = Upper(a.substr(1));
    // Takes the next argument whatever it looks like, so "/d -5" gives the data "-5". A switch at
    // the end of the line, or one given twice, is an error. Moving the loop's own `i` keeps the
    // argument from being parsed again.
    auto needs = [&](std::optional<std::string>& slot) {
      if (i + 1 >= args.size() || slot) {
        o.bad = true;
      } else {
        slot = args[++i];
      }
    };
    if (allowed.find(" " + sw + " ") == std::string::npos) {
      o.bad = true;
    } else if (sw == "V") {
      needs(o.v);
    } else if (sw == "T") {
      needs(o.t);
    } else if (sw == "D") {
      needs(o.d);
    } else if (sw == "VE") {
      o.ve = true;
    } else if (sw == "VA") {
      o.va = true;
    } else if (sw == "S") {
      o.s = true;
    } else if (sw == "F") {
      o.f = true;
    } else if (sw == "Y") {
      o.y = true;
    }
  }
  // /v, /ve and /va each name a different target, so two of them together are refused.
  if ((o.v && o.ve) || (o.v && o.va) || (o.ve && o.va)) o.bad = true;
  return o;
}

// ---- query ----

// `wanted` is the value name asked for (empty for the default value) when `filtered`.
void QueryTree(HKEY key, const std::string& display, bool filtered, const std::u16string& wanted,
               int& matches) {
  // The heading waits for the first matching value, so a filtered search stays silent about keys
  // without a match.
  bool printedKey = false;
  for (const auto& v : ReadValues(key)) {
    if (filtered && !SameName(v.name, wanted)) continue;
    if (!printedKey) std::cout << display << "\n";
    printedKey = true;
    PrintValue(v.name, v.type, v.data);
    ++matches;
  }
  // Without a filter, a key holding no values is still listed.
  if (!filtered && !printedKey) std::cout << display << "\n";
  if (printedKey || !filtered) std::cout << "\n";
  for (const auto& name : ReadSubkeys(key)) {
    // A subkey that can't be opened is passed over with its whole branch and the walk goes on.
    // Each handle stays open while its branch is printed.
    Key sub;
    if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, sub.put()) == ERROR_SUCCESS)
      QueryTree(sub.get(), display + "\\" + Utf8(name), filtered, wanted, matches);
  }
}

// Has three forms: /s walks the tree, /v or /ve shows one value, and neither lists the key's
// values and the names of its direct subkeys.
int Query(const std::vector<std::string>& args) {
  if (args.size() < 3) return Syntax("QUERY");
  auto name = ParseKeyName(args[2]);
  if (!name) return InvalidKey("QUERY");
  Options o = ParseOptions(args, 3, " V VE S ");
  if (o.bad || !o.positional.empty()) return Syntax("QUERY");
  Key key;
  // ERROR_SUCCESS is 0, so any nonzero code enters the branch; the same form serves the registry
  // calls further down.
  if (LONG rc = RegOpenKeyExW(name->root, name->sub.c_str(), 0, KEY_READ, key.put())) return Failure(rc);
  if (o.s) {
    std::cout << "\n";
    int matches = 0;
    QueryTree(key.get(), name->display, o.v || o.ve, o.v ? Utf16(*o.v) : u"", matches);
    if (o.v || o.ve) {
      std::cout << "End of search: " << matches << " match(es) found.\n";
      // A search that finds nothing exits with 1, so scripts can test for a value.
      if (matches == 0) return 1;
    }
    return 0;
  }
  if (o.v || o.ve) {
    std::u16string valueName = o.ve ? u"" : Utf16(*o.v);
    DWORD type = 0, size = 0;
    // The first call only asks for the size, the second reads into a buffer of that size.
    LONG rc = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS)
      rc = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, data.data(), &size);
    // A default value that was never set is a normal answer, shown as such with exit code 0; a
    // missing named value is an error.
    if (rc == ERROR_FILE_NOT_FOUND && o.ve) {
      std::cout << "\n" << name->display << "\n    (Default)    REG_SZ    (value not set)\n\n";
      return 0;
    }
    if (rc != ERROR_SUCCESS) return Failure(rc);
    // The second call stores the number of bytes it really read in `size`.
    data.resize(size);
    for (const auto& v : ReadValues(key.get()))
      if (SameName(v.name, valueName)) valueName = v.name;  // shown as stored
    std::cout << "\n" << name->display << "\n";
    PrintValue(valueName, type, data);
    std::cout << "\n";
    return 0;
  }
  std::cout << "\n" << name->display << "\n";
  auto values = ReadValues(key.get());
  for (const auto& v : values) PrintValue(v.name, v.type, v.data);
  if (!values.empty()) std::cout << "\n";
  auto subkeys = ReadSubkeys(key.get());
  for (const auto& sub : subkeys) std::cout << name->display << "\\" << Utf8(sub) << "\n";
  return 0;
}

// ---- add ----

std::optional<std::vector<BYTE>> EncodeData(DWORD type, const std::string& text) {
  std::vector<BYTE> out;
  // Writes the low byte first, the order FormatData reads back.
  auto putText = [&](const std::u16string& s) {
    for (char16_t c : s) {
      out.push_back(static_cast<BYTE>(c & 0xFF));
      out.push_back(static_cast<BYTE>(c >> 8));
    }
  };
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // The terminator is part of the stored data, so even an empty text takes two bytes.
    putText(Utf16(text) + u'\0');
  } else if (type == REG_MULTI_SZ) {
    std::u16string s = Utf16(text), joined;
    for (size_t i = 0; i < s.size(); ++i) {
      // Undoes the separator FormatData prints: the typed a\0b becomes a, NUL, b. The two nulls
      // added after the loop end the last string and then the list.
      if (s[i] == u'\\' && i + 1 < s.size() && s[i + 1] == u'0') {
        joined += u'\0';
        ++i;
      } else {
        joined += s[i];
      }
    }
    putText(joined + u'\0' + u'\0');
  } else if (type == REG_DWORD) {
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the radix: 16, 0x10 and 020 all give 16. strtoull would accept
    // a minus sign and wrap the number, hence the test for '-'; `*end` catches trailing characters
    // such as the x in 12x.
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end != 0 || errno != 0 || value > 0xFFFFFFFFull || text[0] == '-')
      return std::nullopt;
    // Stores the lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
  } else if (type == REG_BINARY || type == REG_NONE) {
    // Two hex digits make one byte, so an odd count can't be split; "0aFF" gives 0A FF. Empty text
    // is valid and stores no bytes.
    if (text.size() % 2 != 0) return std::nullopt;
    for (size_t i = 0; i < text.size(); i += 2) {
      char* end = nullptr;
      std::string pair = text.substr(i, 2);
      unsigned long b = std::strtoul(pair.c_str(), &end, 16);
      if (*end != 0) return std::nullopt;
      out.push_back(static_cast<BYTE>(b));
    }
  }
  return out;
}

int Add(const std::vector<std::string>& args) {
  if (args.size() < 3) return Syntax("ADD");
  auto name = ParseKeyName(args[2]);
  if (!name) return InvalidKey("ADD");
  Options o = ParseOptions(args, 3, " V VE T D F ");
  // A root by itself is refused: this operation needs a subkey to create or open.
  if (o.bad || o.va || !o.positional.empty() || (name->sub.empty())) return Syntax("ADD");
  DWORD type = REG_SZ;
  if (o.t) {
    static const struct {
      const char* name;
      DWORD type;
    } kTypes[] = {{"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_MULTI_SZ", REG_MULTI_SZ},
                  {"REG_DWORD", REG_DWORD}, {"REG_BINARY", REG_BINARY},       {"REG_NONE", REG_NONE}};
    bool known = false;
    for (const auto& t : kTypes)
      if (Upper(*o.t) == t.name) type = t.type, known = true;
    if (!known) {
      std::cerr << "ERROR: Invalid key type.\nType \"REG ADD /?\" for usage.\n";
      return 1;
    }
  }
  Key key;
  // Opens the key if it exists, else creates it. This comes before the data is checked, so the key
  // stays even if the data is then refused or the overwrite canceled.
  if (LONG rc = RegCreateKeyExW(name->root, name->sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, key.put(), nullptr))
    return Failure(rc);
  // With no value switch the key alone was wanted. /t or /d without a name goes on and writes the
  // default value, as `valueName` is then empty.
  if (!o.v && !o.ve && !o.t && !o.d) return Done();
  // Empty text is no valid number, so a REG_DWORD without /d starts from "0"; the other types
  // accept empty data.
  auto data = EncodeData(type, o.d.value_or(type == REG_DWORD ? "0" : ""));
  if (!data) {
    std::cerr << "ERROR: Invalid data for " << TypeName(type) << ": '" << o.d.value_or("") << "'.\n";
    return 1;
  }
  std::u16string valueName = o.v ? Utf16(*o.v) : u"";
  // The order matters: /f skips the lookup, and the question comes up only for a value that
  // already exists.
  if (!o.f &&
      RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      !Confirm("Value " + (o.v ? *o.v : std::string("(Default)")) + " exists, overwrite"))
    return Canceled();
  if (LONG rc = RegSetValueExW(key.get(), valueName.c_str(), 0, type, data->data(),
                               static_cast<DWORD>(data->size())))
    return Failure(rc);
  return Done();
}

// ---- delete ----

LONG DeleteTree(HKEY parent, const std::u16string& name) {
  {
    // The inner block closes this key's handle before the key is deleted. Subkeys go first because
    // RegDeleteKeyW refuses a key that still has some. Their names are gathered before the loop,
    // so deleting doesn't disturb the enumeration. The first error ends the walk, and branches
    // already removed stay removed.
    Key key;
    if (LONG rc = RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, key.put())) return rc;
    for (const auto& sub : ReadSubkeys(key.get()))
      if (LONG rc = DeleteTree(key.get(), sub)) return rc;
  }
  return RegDeleteKeyW(parent, name.c_str());
}

int Delete(const std::vector<std::string>& args) {
  if (args.size() < 3) return Syntax("DELETE");
  auto name = ParseKeyName(args[2]);
  if (!name) return InvalidKey("DELETE");
  Options o = ParseOptions(args, 3, " V VE VA F ");
  if (o.bad || !o.positional.empty()) return Syntax("DELETE");
  // Opening the key first means a missing one is reported before any question is asked.
  Key key;
  if (LONG rc = RegOpenKeyExW(name->root, name->sub.c_str(), 0, KEY_ALL_ACCESS, key.put()))
    return Failure(rc);
  if (o.v || o.ve) {
    std::u16string valueName = o.v ? Utf16(*o.v) : u"";
    // Looked up before the question, so nobody is asked to confirm deleting a value that isn't
    // there.
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return Failure(ERROR_FILE_NOT_FOUND);
    if (!o.f && !Confirm("Delete the registry value " + (o.v ? *o.v : std::string("(Default)"))))
      return Canceled();
    if (LONG rc = RegDeleteValueW(key.get(), valueName.c_str())) return Failure(rc);
    return Done();
  }
  if (o.va) {
    if (!o.f && !Confirm("Delete all values under the registry key " + name->display)) return Canceled();
    // The list is complete before the first deletion, so removing values can't make the loop skip
    // one. An error stops it with the earlier values already gone.
    for (const auto& v : ReadValues(key.get()))
      if (LONG rc = RegDeleteValueW(key.get(), v.name.c_str())) return Failure(rc);
    return Done();
  }
  // Values directly under a root may be deleted above, but the root key itself may not.
  if (name->sub.empty()) return InvalidKey("DELETE");
  if (!o.f && !Confirm("Permanently delete the registry key " + name->display)) return Canceled();
  // RegDeleteKeyW wants a parent handle and a name: Software\A\B splits into Software\A and B.
  // Without a backslash the parent path is empty, which opens the root.
  size_t slash = name->sub.rfind(u'\\');
  std::u16string parentPath = slash == std::u16string::npos ? u"" : name->sub.substr(0, slash);
  std::u16string leaf = slash == std::u16string::npos ? name->sub : name->sub.substr(slash + 1);
  Key parent;
  if (LONG rc = RegOpenKeyExW(name->root, parentPath.c_str(), 0, KEY_ALL_ACCESS, parent.put()))
    return Failure(rc);
  if (LONG rc = DeleteTree(parent.get(), leaf)) return Failure(rc);
  return Done();
}

// ---- export ----

int Export(const std::vector<std::string>& args) {
  if (args.size() < 4) return Syntax("EXPORT");
  auto name = ParseKeyName(args[2]);
  if (!name) return InvalidKey("EXPORT");
  // Parsing starts at 4 because the file name stands at 3.
  Options o = ParseOptions(args, 4, " Y ");
  if (o.bad || !o.positional.empty()) return Syntax("EXPORT");
  const std::string& file = args[3];
  std::string ansiPath;
  {
    std::u16string sub = name->sub;
    // A length of -1 makes the count include the terminator, so the string gets n - 1 characters.
    // For a root the count is 1 and the second call is skipped.
    int n = WideCharToMultiByte(CP_ACP, 0, sub.c_str(), -1, nullptr, 0, nullptr, nullptr);
    ansiPath.resize(n > 0 ? n - 1 : 0);
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, sub.c_str(), -1, ansiPath.data(), n, nullptr, nullptr);
  }
  // The text is produced before the file is touched, so a failed export leaves an existing file as
  // it was.
  auto text = winsim::control::ExportRegistryKey(name->root, ansiPath);
  if (!text) return Failure(ERROR_FILE_NOT_FOUND);
  struct stat st;
  if (!o.y && ::stat(file.c_str(), &st) == 0 && !Confirm("File " + file + " already exists. Overwrite"))
    return Canceled();
  // Binary mode writes the exported bytes unchanged, without line-end conversion.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << *text;
  out.close();
  // Tested after close, because buffered output may fail only when it is flushed.
  if (!out) {
    std::cerr << "ERROR: Unable to write to the file '" << file << "'.\n";
    return 1;
  }
  return Done();
}

void Usage() {
  std::cout << "REG <Operation> [Parameter List]\n\n"
               "  Operation  [ QUERY | ADD | DELETE | EXPORT ]\n\n"
               "REG QUERY KeyName [/v ValueName | /ve] [/s]\n"
               "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/d Data] [/f]\n"
               "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"
               "REG EXPORT KeyName FileName [/y]\n\n"
               "  KeyName  ROOTKEY\\SubKey, ROOTKEY = [ HKLM | HKCU | HKCR ]\n"
               "  Type     [ REG_SZ | REG_MULTI_SZ | REG_EXPAND_SZ | REG_DWORD | REG_BINARY | REG_NONE ]\n\n"
               "The registry file is named by the environment variable WINSIM_REGISTRY.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2) return Syntax("");
  std::string op = Upper(args[1]);
  // Help wins wherever it stands, even as the argument of another switch, and is answered before
  // the registry file is checked.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "/?" || args[i] == "-?") {
      Usage();
      return 0;
    }
  }
  // Checked ahead of the registry file, so a mistyped operation exits with 1 while an unreadable
  // file exits with 2.
  if (op != "QUERY" && op != "ADD" && op != "DELETE" && op != "EXPORT") {
    std::cerr << "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n";
    return 1;
  }
  // A registry file that cannot be read is left for the user to mend; nothing is read from it or written.
  if (auto error = winsim::control::RegistryLoadError()) {
    std::cerr << "ERROR: " << *error << "\n";
    return 2;
  }
  if (op == "QUERY") return Query(args);
  if (op == "ADD") return Add(args);
  if (op == "DELETE") return Delete(args);
  return Export(args);
}
