// TzebOEAccount and TzebOEAccounts: reading the host's accounts from the registry or the account files,
// keeping every text in UTF-16.
#include "zeb/Accounts.h"

#include <winapi.h>

#include <algorithm>
#include <optional>

#include "ModelSupport.h"
#include "oeapi/zebOEIntf.h"
#include "qp/com/strings.h"
#include "vcl/SysUtils.h"
#include "zeb/Trace.h"

namespace zeb {
namespace {

// Windows' WCHAR and char16_t are both 16-bit units, so the cast changes only the type. The
// pointer is the string's own buffer: a temporary passed here lasts until the end of the calling
// statement and no longer.
const WCHAR* Wide(const std::u16string& text) {
  return reinterpret_cast<const WCHAR*>(text.c_str());
}

// Changes A to Z only, whatever the locale, so the length and the position of every character stay
// the same.
std::u16string AsciiLower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// Case-sensitive; callers that want any case pass text through AsciiLower first and give the part
// in lower case.
bool Contains(const std::u16string& text, std::u16string_view part) {
  return text.find(part) != std::u16string::npos;
}

// A string value of an open key as wide text; nullopt when it is missing.
std::optional<std::u16string> ReadText(HKEY key, const std::string& name) {
  // Asks twice: first for type and size, then for the data. A failed first query counts as a
  // missing value, while a value of another type or a failed second query raises.
  const std::u16string wideName = qp::com::AnsiToWide(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, Wide(wideName), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw vcl::ERegistryException(vcl::Format("Invalid data type for '%s'", name));
  // One unit more than reported, because registry strings may be stored with or without a
  // terminator. "Bob" stored with one takes 8 bytes: the buffer gets 5 units, 4 remain after the
  // resize, and dropping the trailing zero leaves 3.
  std::u16string value(size / sizeof(char16_t) + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, Wide(wideName), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
      ERROR_SUCCESS)
    throw vcl::ERegistryException(vcl::Format("Invalid data type for '%s'", name));
  value.resize(std::min<std::size_t>(bytes / sizeof(char16_t), value.size()));
  while (!value.empty() && value.back() == u'\0') value.pop_back();
  return value;
}

// The text of an account file line: after the first ">" up to the next "<", or before the first "<" when
// the line has no ">".
std::u16string LineValue(const std::u16string& line) {
  // For <account_name>Work</account_name> the first ">" ends the opening tag and the next "<"
  // starts the closing one, which gives "Work". The value must end on the same line: without a
  // following "<" the result is empty. Entities are not decoded.
  const auto gt = line.find(u'>');
  const std::size_t start = gt == std::u16string::npos ? 0 : gt + 1;
  const auto lt = line.find(u'<', start);
  if (lt == std::u16string::npos) return {};
  return line.substr(start, lt - start);
}

// Breaks at CR, LF or CR LF. Blank lines are kept as empty entries, but a break at the very end
// adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // In "a\r\nb" the break is found at 1 and the pair is skipped as one, so the next line starts
    // at 3. Stepping by 1 would add an empty line after every CR LF.
    start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
  }
  return lines;
}

struct FindCloser {
  HANDLE handle;
  ~FindCloser() { FindClose(handle); }
};
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { CloseHandle(handle); }
};

// The file's bytes as UTF-16 little-endian text without its byte-order mark; a file whose size or contents
// cannot be read is empty. A file that cannot be opened raises.
std::u16string ReadUtf16File(const std::u16string& path) {
  // Sharing for reading and writing lets the open succeed while another program has the file open
  // for writing.
  const HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw vcl::Exception("Cannot open file \"" + qp::com::WideToAnsi(path) + "\"");
  HandleCloser close{file};
  const DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE) return {};
  std::string bytes(size, '\0');
  DWORD read = 0;
  if (size && !ReadFile(file, bytes.data(), size, &read, nullptr)) return {};
  std::u16string text;
  text.reserve(read / 2);
  // Joins two bytes per unit, low byte first. The bound i + 1 < read drops an odd last byte: 5
  // bytes give 2 units.
  for (DWORD i = 0; i + 1 < read; i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  if (!text.empty() && text.front() == u'\xFEFF') text.erase(0, 1);
  return text;
}

// Any failure to connect or to ask comes back as an empty id, which Refresh takes as "read no
// accounts".
std::u16string CurrentIdentity() {
  try {
    auto identity = vcl::Create<oeapi::TOEIdentity>(nullptr);
    identity->SetConnectKind(vcl::ckNewInstance);
    identity->Connect();
    std::u16string id;
    identity->GetCurrentIdentityID(id);
    return id;
  } catch (...) {
    return {};
  }
}

}  // namespace

// ---- TzebOEAccount
// -----------------------------------------------------------------------------------------

TzebOEAccount::TzebOEAccount(TzebOEApplication* OEApplication, TzebOEAccounts* AccountList)
    : oeApplication_(OEApplication), accountList_(AccountList) {
  // The account enters its list on construction, before any field is read. From then on the list
  // owns it, and the destructor takes it out again.
  if (accountList_) accountList_->list_.push_back(this);
}

TzebOEAccount::~TzebOEAccount() {
  if (accountList_) {
    auto& list = accountList_->list_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

// Reads from the key that is open in Registry. A missing value leaves its field as it was; a value
// of the wrong type raises, with the fields before it already set.
void TzebOEAccount::ReadFromRegistry(vcl::TRegistry& Registry, bool IsDefault) {
  const HKEY key = Registry.CurrentKey();
  if (auto v = ReadText(key, "Account Name")) accountName_ = *v;
  if (auto v = ReadText(key, "SMTP Email Address")) smtpEmailAddress_ = *v;
  if (auto v = ReadText(key, "SMTP Display Name")) smtpDisplayName_ = *v;
  isDefault_ = IsDefault;
}

// Looks for the setting's name anywhere in the line, in any case, and takes the value from the
// original line so that its case is kept. If a setting occurs twice, the later line wins.
void TzebOEAccount::ReadFromLines(const std::vector<std::u16string>& Lines, bool IsDefault) {
  for (const std::u16string& line : Lines) {
    const std::u16string lower = AsciiLower(line);
    if (Contains(lower, u"account_name"))
      accountName_ = LineValue(line);
    else if (Contains(lower, u"smtp_display_name"))
      smtpDisplayName_ = LineValue(line);
    else if (Contains(lower, u"smtp_email_address"))
      smtpEmailAddress_ = LineValue(line);
  }
  isDefault_ = IsDefault;
}

// 1-based to match Items, so Items(Index()) gives the account back; -1 without a list.
int TzebOEAccount::Index() const noexcept {
  if (!accountList_) return -1;
  const auto& list = accountList_->list_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin()) + 1;
}

// ---- TzebOEAccounts
// ----------------------------------------------------------------------------------------

TzebOEAccounts::TzebOEAccounts(TzebOEApplication* OEApplication) : oeApplication_(OEApplication) {}

// Each Free runs the account's destructor, which erases it from list_; that is what moves the
// front on and ends the loop.
TzebOEAccounts::~TzebOEAccounts() {
  while (!list_.empty()) list_.front()->Free();
}

TzebOEAccount* TzebOEAccounts::Items(int Index) const {
  if (Index < 1 || Index > Count()) vcl::ListIndexError(Index);
  return list_[static_cast<std::size_t>(Index - 1)];
}

// Frees the old accounts first, so pointers from before a refresh must not be used after it. No
// exception leaves: a failure is traced, and the accounts read until then stay in the list.
void TzebOEAccounts::Refresh() {
  Trace("+ TzebOEAccounts.Refresh");
  try {
    while (!list_.empty()) list_.front()->Free();
    const std::u16string identity = CurrentIdentity();
    if (!identity.empty()) {
      // Without a module the accounts are read the Outlook Express way.
      TzebOECOMAddInModule* module = model::ModuleOf(oeApplication_);
      if (module && module->IsWindowsMail())
        ReadWindowsMail();
      else
        ReadOutlookExpress(identity);
    }
  } catch (const std::exception& e) {
    Trace(std::string("TzebOEAccounts.Refresh: ") + e.what());
  } catch (...) {
    Trace("TzebOEAccounts.Refresh: failed");
  }
  Trace("- TzebOEAccounts.Refresh: " + std::to_string(Count()));
}

void TzebOEAccounts::ReadOutlookExpress(const std::u16string& identity) {
  static constexpr char kManager[] = "Software\\Microsoft\\Internet Account Manager";
  vcl::TRegistry registry(KEY_READ);
  const std::string own = "Identities\\" + qp::com::WideToAnsi(identity) + "\\" + kManager;
  // The identity's own account key goes before the shared one. The conditional yields a temporary
  // string, which the reference keeps alive to the end of the function.
  const std::string& path = registry.KeyExists(own) ? own : std::string(kManager);
  if (!registry.KeyExists(path) || !registry.OpenKeyReadOnly(path)) return;
  // Without a default mail account nothing is read and the list stays empty.
  const std::u16string defaultAccount = ReadText(registry.CurrentKey(), "Default Mail Account").value_or(u"");
  if (defaultAccount.empty()) return;
  if (!registry.OpenKeyReadOnly("Accounts")) return;
  const std::string accountsPath = registry.CurrentPath();
  for (const std::string& name : registry.GetKeyNames()) {
    vcl::TRegistry account(KEY_READ);
    // The leading backslash makes the path start at the root key. Each account gets its own
    // accessor, so the one being enumerated keeps its current key.
    if (!account.OpenKeyReadOnly("\\" + accountsPath + "\\" + name)) continue;
    // Accounts without an SMTP address are left out of the list.
    if (!account.ValueExists("SMTP Email Address")) continue;
    // An account that cannot be read whole does not stay in the list.
    auto read = vcl::Create<TzebOEAccount>(oeApplication_, this);
    // The default is recognised by the account's key name, compared exactly, not by its "Account
    // Name" text.
    read->ReadFromRegistry(account, qp::com::AnsiToWide(name) == defaultAccount);
    (void)read.release();
  }
}

void TzebOEAccounts::ReadWindowsMail() {
  vcl::TRegistry registry(KEY_READ);
  if (!registry.KeyExists("Software\\Microsoft\\IAM") ||
      !registry.OpenKeyReadOnly("Software\\Microsoft\\IAM"))
    return;
  const std::u16string defaultAccount = ReadText(registry.CurrentKey(), "Default Mail Account").value_or(u"");
  if (defaultAccount.empty()) return;
  WCHAR buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, buffer))) return;
  const std::u16string folder = qp::com::ToU16(buffer) + u"\\Microsoft\\Windows Mail\\Local Folders\\";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(folder + u"*.oeaccount"), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  // Closes the search on every way out, also when ReadUtf16File raises for a file it cannot open.
  FindCloser close{search};
  do {
    const DWORD attributes = found.dwFileAttributes & 0xFF;
    if (attributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_NORMAL)) continue;
    const std::u16string name = qp::com::ToU16(found.cFileName);
    const std::u16string text = ReadUtf16File(folder + name);
    if (!Contains(AsciiLower(text), u"smtp_email_address")) continue;
    // The constructor has already put the account in list_, so release() leaves it to the list.
    // Here the default is recognised by its file name, extension included.
    vcl::Create<TzebOEAccount>(oeApplication_, this)
        .release()
        ->ReadFromLines(SplitLines(text), name == defaultAccount);
  } while (FindNextFileW(search, &found));
}

}  // namespace zeb
