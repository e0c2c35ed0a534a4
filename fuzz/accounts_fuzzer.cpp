// Fuzzer of the account readers: account file lines of any UTF-16 text, and the account manager's keys
// with values of any type and bytes read by a refresh for each host. Each account's texts come from what
// was read and are bounded by it; at most one account is the default.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model_env.h"
#include "winsim/control/files.h"
#include "winsim/control/registry.h"
#include "zeb/Accounts.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::u16string Utf16(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return text;
}

struct Env {
  Env() : model(true) {
    // The account file is written for every input: in memory when the system has a memory file system.
    const std::filesystem::path shm = "/dev/shm";
    std::error_code error;
    root = (std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path()) /
           ("qp-fuzz-accounts-" + std::to_string(getpid()));
    files = root / "Users/User/AppData/Local/Microsoft/Windows Mail/Local Folders";
    std::filesystem::create_directories(files);
    winsim::control::SetFileSystemRoot(root.string());
  }
  ~Env() { std::filesystem::remove_all(root); }
  fuzz::ModelEnv model;
  std::filesystem::path root, files;
};

Env& TheEnv() {
  static Env env;
  return env;
}

void CheckList(const zeb::TzebOEAccounts& accounts, int most, std::size_t longest) {
  if (accounts.Count() > most) Fail("more accounts than were stored");
  int defaults = 0;
  for (int i = 1; i <= accounts.Count(); ++i) {
    const zeb::TzebOEAccount* a = accounts.Items(i);
    if (a->Index() != i || a->AccountList() != &accounts) Fail("an account out of its list");
    defaults += a->IsDefault();
    for (const std::u16string* text : {&a->AccountName(), &a->SMTPEmailAddress(), &a->SMTPDisplayName()})
      if (text->size() > longest) Fail("an account text longer than what was stored");
  }
  if (defaults > 1) Fail("more than one default account");
}

// Records of [where][name][type][length][bytes...] set values under the account manager's keys, the bytes
// as they are (the wide call converts nothing). Gives the most characters a text read from them can have.
std::size_t SetValues(const uint8_t* data, size_t size) {
  static const std::string kManager = "Software\\Microsoft\\Internet Account Manager";
  static const std::string kOwn = "Identities\\{2E9D0C60-5D3A-4C8E-9B1F-6A7E2B9C4D10}\\" + kManager;
  static const char16_t* const kNames[] = {u"Default Mail Account", u"Account Name", u"SMTP Email Address",
                                           u"SMTP Display Name", u"Other"};
  // Each of the ten keys a record can name is created once, at its first record (creating a key that is
  // there changes nothing), and closed at the end: the paths are long and records many.
  HKEY keys[10] = {};
  std::size_t longest = 0;
  for (size_t i = 0; i + 4 <= size;) {
    const uint8_t where = data[i], name = data[i + 1], length = data[i + 3];
    const DWORD type = data[i + 2];
    i += 4;
    const size_t bytes = std::min<size_t>(length, size - i);
    const int account = where & 2 ? 1 + (where >> 2) % 4 : 0;
    HKEY& key = keys[(where & 1) * 5 + account];
    if (!key) {
      const std::string base = where & 1 ? kOwn : kManager;
      const std::string path = account ? base + "\\Accounts\\" + std::to_string(account - 1) : base;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        key = nullptr;
    }
    if (key)
      RegSetValueExW(key, reinterpret_cast<const WCHAR*>(kNames[name % 5]), 0, type, data + i,
                     static_cast<DWORD>(bytes));
    longest = std::max(longest, bytes);
    i += bytes;
  }
  for (HKEY key : keys)
    if (key) RegCloseKey(key);
  return longest / 2 + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Env& env = TheEnv();
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  const uint8_t* values = data + 2;
  const uint8_t* file = values + split;
  const size_t fileSize = size - 2 - split;

  // The lines of an account file, read directly: every text lies within one line.
  const std::u16string text = Utf16(file, fileSize);
  std::vector<std::u16string> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(u'\n', at);
    lines.push_back(text.substr(at, end == std::u16string::npos ? end : end - at));
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
  {
    auto account = vcl::Create<zeb::TzebOEAccount>(nullptr, nullptr);
    account->ReadFromLines(lines, true);
    for (const std::u16string* t :
         {&account->AccountName(), &account->SMTPEmailAddress(), &account->SMTPDisplayName()}) {
      if (t->find(u'<') != std::u16string::npos) Fail("a line's text holds a '<'");
      bool within = false;
      for (const std::u16string& line : lines) within = within || line.find(*t) != std::u16string::npos;
      if (!within) Fail("a line's text is not in any line");
    }
  }

  // Outlook Express: the values under the account manager's keys.
  winsim::control::ClearRegistry();
  const std::size_t longest = SetValues(values, split);
  {
    auto accounts = vcl::Create<zeb::TzebOEAccounts>(nullptr);
    accounts->Refresh();
    CheckList(*accounts, 4, longest);
  }

  // Windows Mail: the same bytes as one account file, the default named in the registry.
  {
    std::ofstream out(env.files / "a.oeaccount", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(fileSize));
  }
  HKEY iam = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\IAM", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &iam, nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(iam, "Default Mail Account", 0, REG_SZ, reinterpret_cast<const BYTE*>("a.oeaccount"), 12);
    RegCloseKey(iam);
  }
  {
    auto accounts = vcl::Create<zeb::TzebOEAccounts>(env.model.app);
    accounts->Refresh();
    CheckList(*accounts, 1, text.size());
    for (int i = 1; i <= accounts->Count(); ++i) {
      const zeb::TzebOEAccount* a = accounts->Items(i);
      for (const std::u16string* t : {&a->AccountName(), &a->SMTPEmailAddress(), &a->SMTPDisplayName()})
        if (t->find_first_of(u"\r\n<") != std::u16string::npos || text.find(*t) == std::u16string::npos)
          Fail("an account file's text is not a piece of one of its lines");
    }
  }
  if (winsim::control::OpenFileCount() != 0) Fail("an account file left open");
  // Memory that grows from one input to the next (the journal, this input's keys) makes libFuzzer run the
  // input again to look for a leak: each input frees what it made.
  env.model.simulator->GetJournal().Clear();
  winsim::control::ClearRegistry();
  return 0;
}
