// Accounts of a store file: checked, then written into the registry and the account files.
#include "Accounts.h"

#include <winapi.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "JsonChecks.h"

namespace sim {
namespace {

using nlohmann::json;

// One entry of either list. An absent optional means the member was not given, which differs from
// an empty text: an empty name is still written, an absent one is skipped.
struct Account {
  std::string key;  // registry subkey or file name
  std::optional<std::u16string> name, email, displayName;
  std::optional<std::vector<std::u16string>> lines;
  DWORD attributes = 0;
};

// The checked form of the whole member. The two flags record that a section was present, so an
// empty section still creates its registry keys while an absent one touches nothing.
struct Accounts {
  bool outlookExpress = false;
  std::optional<std::u16string> identity, oeDefault;
  std::vector<Account> oeAccounts;
  bool windowsMail = false;
  std::optional<std::u16string> wmDefault;
  std::vector<Account> files;
};

// Turns the JSON into Accounts without touching the registry or the disk. Each helper carries the
// path of the value it reads, such as accounts.windowsMail.files[0].name, so that a failure can
// name the exact place.
class Checker : JsonChecks {
 public:
  explicit Checker(std::string source) : JsonChecks{std::move(source)} {}

  Accounts Read(const json& j) {
    Accounts out;
    OnlyKeys(j, "accounts", {"outlookExpress", "windowsMail"});
    if (j.contains("outlookExpress")) {
      const json& oe = j["outlookExpress"];
      OnlyKeys(oe, "accounts.outlookExpress", {"identity", "default", "accounts"});
      out.outlookExpress = true;
      out.identity = OptionalText(oe, "identity", "accounts.outlookExpress");
      out.oeDefault = OptionalText(oe, "default", "accounts.outlookExpress");
      // The last argument picks the member set: false allows the registry fields only, true also
      // allows attributes and lines.
      out.oeAccounts = List(oe, "accounts", "accounts.outlookExpress", "key", false);
    }
    if (j.contains("windowsMail")) {
      const json& wm = j["windowsMail"];
      OnlyKeys(wm, "accounts.windowsMail", {"default", "files"});
      out.windowsMail = true;
      out.wmDefault = OptionalText(wm, "default", "accounts.windowsMail");
      out.files = List(wm, "files", "accounts.windowsMail", "file", true);
    }
    return out;
  }

 private:
  std::optional<std::u16string> OptionalText(const json& j, const char* key, const std::string& where) const {
    if (!j.contains(key)) return std::nullopt;
    return Text(j[key], where + "." + key);
  }
  // Reads both account lists, with nameKey as the one required member of an entry. A missing list
  // gives an empty one. Fail has to leave the function by throwing, as the code after each check
  // relies on the check having held.
  std::vector<Account> List(const json& j, const char* key, const std::string& where, const char* nameKey,
                            bool files) const {
    std::vector<Account> out;
    if (!j.contains(key)) return out;
    const std::string at = where + "." + key;
    if (!j[key].is_array()) Fail(at, "expected an array");
    for (std::size_t i = 0; i < j[key].size(); ++i) {
      const json& a = j[key][i];
      const std::string place = at + "[" + std::to_string(i) + "]";
      if (files)
        OnlyKeys(a, place, {"file", "name", "email", "displayName", "attributes", "lines"});
      else
        OnlyKeys(a, place, {"key", "name", "email", "displayName"});
      Account account;
      if (!a.contains(nameKey)) Fail(place, std::string("missing \"") + nameKey + "\"");
      const std::u16string name = Text(a[nameKey], place + "." + nameKey);
      // The name becomes the last part of a registry path or file path, so a separator would put
      // the account somewhere else.
      if (name.empty() || name.find_first_of(u"\\/") != std::u16string::npos)
        Fail(place + "." + nameKey, "expected a name without path separators");
      account.key = ToUtf8(name);
      account.name = OptionalText(a, "name", place);
      account.email = OptionalText(a, "email", place);
      account.displayName = OptionalText(a, "displayName", place);
      if (a.contains("attributes")) {
        // Negative numbers, fractions and texts are not unsigned and are refused first. The range
        // is then checked in 64 bits, because the cast to DWORD would turn 4294967296 into 0.
        if (!a["attributes"].is_number_unsigned() ||
            a["attributes"].get<unsigned long long>() > 0xFFFFFFFFull)
          Fail(place + ".attributes", "expected a file attribute mask");
        account.attributes = static_cast<DWORD>(a["attributes"].get<unsigned long long>());
      }
      if (a.contains("lines")) {
        if (!a["lines"].is_array()) Fail(place + ".lines", "expected an array");
        std::vector<std::u16string> lines;
        for (std::size_t k = 0; k < a["lines"].size(); ++k)
          lines.push_back(Text(a["lines"][k], place + ".lines[" + std::to_string(k) + "]"));
        // Set even for an empty array, which FileLines treats differently from a missing one.
        account.lines = std::move(lines);
      }
      out.push_back(std::move(account));
    }
    return out;
  }
};

// Relies on WCHAR being 16 bits wide, as on Windows. The pointer belongs to the text and is valid
// only while that string lives unchanged.
const WCHAR* Wide(const std::u16string& text) {
  return reinterpret_cast<const WCHAR*>(text.c_str());
}

// Turns a failed Windows call into a StoreError that names the source.
void Require(bool ok, const std::string& source, const std::string& what) {
  if (!ok) throw StoreError(source + ": accounts: " + what);
}

void SetText(HKEY key, const char16_t* name, const std::u16string& value, const std::string& source) {
  const std::u16string valueName(name);
  // REG_SZ data is sized in bytes and includes the terminating null: "00000001" has 8 units, so (8
  // + 1) * 2 = 18 bytes.
  Require(RegSetValueExW(key, Wide(valueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS,
          source, "cannot write a registry value");
}

// Owns one open key under HKEY_CURRENT_USER. Copying is off because two owners would close the
// same handle twice.
class Key {
 public:
  Key(const std::u16string& path, const std::string& source) {
    // Opens the key if it exists and creates it, with any missing parents, if not. When this
    // throws, the destructor does not run, so only a key that was opened gets closed.
    Require(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS,
            source, "cannot create the registry key " + ToUtf8(path));
  }
  ~Key() { RegCloseKey(key_); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Writes the default account, then one subkey per account. Values not given are left as they are
// in a key that already exists.
void WriteOutlookExpress(const Accounts& a, const std::string& source) {
  std::u16string manager = u"Software\\Microsoft\\Internet Account Manager";
  // An identity {A} gives Identities\{A}\Software\Microsoft\Internet Account Manager; without one
  // the path starts at Software.
  if (a.identity) manager = u"Identities\\" + *a.identity + u"\\" + manager;
  Key root(manager, source);
  if (a.oeDefault) SetText(root.get(), u"Default Mail Account", *a.oeDefault, source);
  // Created even when there are no accounts to put under it.
  Key list(manager + u"\\Accounts", source);
  for (const Account& account : a.oeAccounts) {
    Key key(manager + u"\\Accounts\\" + *FromUtf8(account.key), source);
    if (account.name) SetText(key.get(), u"Account Name", *account.name, source);
    if (account.email) SetText(key.get(), u"SMTP Email Address", *account.email, source);
    if (account.displayName) SetText(key.get(), u"SMTP Display Name", *account.displayName, source);
  }
}

// Given lines win over the fields, and an empty array yields a file holding only the byte-order
// mark. Otherwise the elements come in a fixed order and an absent field has no element.
std::vector<std::u16string> FileLines(const Account& account) {
  if (account.lines) return *account.lines;
  std::vector<std::u16string> lines{u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", u"<MessageAccount>"};
  auto element = [&](const char16_t* tag, const std::optional<std::u16string>& value) {
    if (value) lines.push_back(u"\t<" + std::u16string(tag) + u" type=\"SZ\">" + *value + u"</" + tag + u">");
  };
  element(u"Account_Name", account.name);
  element(u"SMTP_Display_Name", account.displayName);
  element(u"SMTP_Email_Address", account.email);
  lines.push_back(u"</MessageAccount>");
  return lines;
}

void WriteAccountFile(const std::u16string& path, const std::vector<std::u16string>& lines,
                      const std::string& source) {
  // The mark goes through the same loop as the text and comes out as FF FE.
  std::u16string text = u"\xFEFF";
  for (const std::u16string& line : lines) text += line + u"\r\n";
  std::string bytes;
  for (char16_t c : text) {
    // Low byte first gives UTF-16 little-endian whatever the machine's own order: 'A' (0x0041)
    // becomes 41 00.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  // CREATE_ALWAYS replaces the content of an existing file, so nothing of an older, longer one
  // remains.
  const HANDLE file =
      CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  Require(file != INVALID_HANDLE_VALUE, source, "cannot write the account file " + ToUtf8(path));
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Closed before the result is checked, so the handle is released even when Require throws.
  CloseHandle(file);
  // A short write counts as a failure too.
  Require(ok && written == bytes.size(), source, "cannot write the account file " + ToUtf8(path));
}

// The inner block closes the registry key before any file work begins.
void WriteWindowsMail(const Accounts& a, const std::string& source) {
  {
    Key iam(u"Software\\Microsoft\\IAM", source);
    if (a.wmDefault) SetText(iam.get(), u"Default Mail Account", *a.wmDefault, source);
  }
  // With no files listed, the mail folder is not created either.
  if (a.files.empty()) return;
  WCHAR buffer[MAX_PATH] = {};
  Require(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buffer)),
          source, "no local application data folder");
  std::u16string folder(reinterpret_cast<const char16_t*>(buffer));
  // CreateDirectoryW makes one level at a time, so the parents come first. If a folder is still
  // missing afterwards, creating the account file in it fails and reports that.
  for (const char16_t* part : {u"\\Microsoft", u"\\Windows Mail", u"\\Local Folders"}) {
    folder += part;
    CreateDirectoryW(Wide(folder), nullptr);  // an existing folder is fine
  }
  for (const Account& account : a.files) {
    const std::u16string path = folder + u"\\" + *FromUtf8(account.key);
    WriteAccountFile(path, FileLines(account), source);
    // Applied once the file is written and closed. A mask of 0, also the value when none was
    // given, leaves the attributes from its creation.
    if (account.attributes) SetFileAttributesW(Wide(path), account.attributes);
  }
}

}  // namespace

void InstallAccounts(const json& accounts, const std::string& source) {
  // Read finishes both sections before the first write, so a fault in windowsMail also keeps
  // outlookExpress from being written. A Windows call failing later does not undo earlier writes.
  const Accounts a = Checker(source).Read(accounts);
  if (a.outlookExpress) WriteOutlookExpress(a, source);
  if (a.windowsMail) WriteWindowsMail(a, source);
}

}  // namespace sim
