// Accounts for both hosts, read from what a store file installs: registry keys for Outlook Express,
// UTF-16 account files for Windows Mail; the default account, skipped entries and failures.
#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>

#include "ModelFixture.h"
#include "sim/Store.h"
#include "zeb/Accounts.h"

namespace model_test {
namespace {

using Row =
    std::tuple<std::u16string, std::u16string, std::u16string, bool>;  // name, address, display, default

// Gives each test a folder of its own on disk that serves as the emulated file system's root. The
// usual path is Install, which puts accounts into the simulator's store, then Read, which starts a
// model and returns what it lists.
class AccountsTest : public ModelTest {
 protected:
  void SetUp() override {
    root_ =
        std::filesystem::temp_directory_path() / ("qp-accounts-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_);
    ModelTest::SetUp();
    // Comes after the base set-up, because that begins by resetting the emulation.
    winsim::control::SetFileSystemRoot(root_.string());
  }
  void TearDown() override {
    // The model and simulator are shut down before the folder under them is deleted.
    ModelTest::TearDown();
    std::filesystem::remove_all(root_);
  }

  // Wraps the accounts in a store without folders, so a case spells out just the part it tests.
  void Install(const std::string& accounts) {
    simulator->SetStore(sim::ParseStore(R"({"folders": [], "accounts": )" + accounts + "}", "accounts.json"));
  }
  // Runs a whole model life per call and returns copied rows, so the result outlives the account
  // objects. The flag chooses which host the module takes itself to be in.
  std::vector<Row> Read(bool windowsMail) {
    StartModel(windowsMail);
    auto accounts = vcl::Create<zeb::TzebOEAccounts>(app);
    accounts->Refresh();
    std::vector<Row> rows;
    // Items is 1-based, and an account's Index must agree with its position.
    for (int i = 1; i <= accounts->Count(); ++i) {
      const zeb::TzebOEAccount* a = accounts->Items(i);
      EXPECT_EQ(a->Index(), i);
      EXPECT_EQ(a->AccountList(), accounts.get());
      rows.emplace_back(a->AccountName(), a->SMTPEmailAddress(), a->SMTPDisplayName(), a->IsDefault());
    }
    // The list was created on the application object, so it goes before StopModel lets go of that.
    accounts.reset();
    StopModel();
    return rows;
  }
  // The real folder behind C:\Users\User\AppData\Local\Microsoft\Windows Mail\Local Folders in the
  // emulation.
  std::string AccountFiles() const {
    return (root_ / "Users/User/AppData/Local/Microsoft/Windows Mail/Local Folders").string();
  }

  std::filesystem::path root_;
};

constexpr char kIdentity[] = "{2E9D0C60-5D3A-4C8E-9B1F-6A7E2B9C4D10}";  // the simulator's

TEST_F(AccountsTest, OutlookExpressAccountsComeFromTheAccountManagerKeys) {
  // Ends in a comma and a space so that it can be put straight before "default" or the accounts
  // list.
  const std::string own = std::string(R"("identity": ")") + kIdentity + R"(", )";
  // The third account has no address, so it appears in none of the expected lists.
  const std::string three = R"("accounts": [
      {"key": "00000001", "name": "Work", "email": "ann@example.com", "displayName": "Ann"},
      {"key": "00000002", "name": "Дом", "email": "ivan@example.ru", "displayName": "Иван Петров"},
      {"key": "00000003", "name": "News only"}])";
  struct Case {
    const char* name;
    std::string accounts;
    std::vector<Row> expected;
  };
  // The default plays two parts. Without one the list is empty; with one that matches no key, such
  // as 00000009, the accounts are listed and none is marked. The match is exact in letter case, so
  // "account" does not mark the key "Account", though that account is still listed.
  const Case cases[] = {
      {"the identity's key, the default marked",
       R"({"outlookExpress": {)" + own + R"("default": "00000002", )" + three + "}}",
       {{u"Work", u"ann@example.com", u"Ann", false}, {u"Дом", u"ivan@example.ru", u"Иван Петров", true}}},
      {"a default naming no subkey lists every account, none default",
       R"({"outlookExpress": {)" + own + R"("default": "00000009", )" + three + "}}",
       {{u"Work", u"ann@example.com", u"Ann", false}, {u"Дом", u"ivan@example.ru", u"Иван Петров", false}}},
      {"without a default nothing is listed", R"({"outlookExpress": {)" + own + three + "}}", {}},
      {"the global key when the identity has none",
       R"({"outlookExpress": {"default": "00000001", )" + three + "}}",
       {{u"Work", u"ann@example.com", u"Ann", true}, {u"Дом", u"ivan@example.ru", u"Иван Петров", false}}},
      {"the default is compared with letter case",
       R"({"outlookExpress": {)" + own +
           R"("default": "account", "accounts": [{"key": "Account", "email": "a@x.org"}]}})",
       {{u"", u"a@x.org", u"", false}}},
      {"no keys at all", "{}", {}},
      {"Windows Mail's files are not read by Outlook Express",
       R"({"windowsMail": {"default": "a.oeaccount", "files": [{"file": "a.oeaccount", "email": "a@x.org"}]}})",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install(c.accounts);
    EXPECT_EQ(Read(false), c.expected);
    NewSimulator();
    // The registry is cleared apart from the simulator, so keys from one case cannot answer for
    // the next; the case with no keys at all depends on this.
    winsim::control::ClearRegistry();
  }
}

TEST_F(AccountsTest, WindowsMailAccountsComeFromTheAccountFiles) {
  struct Case {
    const char* name;
    std::string files;
    std::string defaultAccount;
    std::vector<Row> expected;
  };
  // The first case lists b before A in the store, yet A comes first in the result. In the
  // attribute case 128 is the normal bit and 64 the device bit, so a and b drop out; 33 is archive
  // plus read-only (32 + 1) and 2 is hidden, so c and d stay.
  const Case cases[] = {
      {"every file with an address, in name order, the default marked",
       R"([{"file": "b.oeaccount", "name": "Büro", "email": "b@x.de", "displayName": "Jürgen"},
           {"file": "A.oeaccount", "name": "家", "email": "zhang@x.cn", "displayName": "张伟"}])",
       "b.oeaccount",
       {{u"家", u"zhang@x.cn", u"张伟", false}, {u"Büro", u"b@x.de", u"Jürgen", true}}},
      {"the default is compared with letter case",
       R"([{"file": "Mail.oeaccount", "email": "m@x.org"}])",
       "mail.oeaccount",
       {{u"", u"m@x.org", u"", false}}},
      {"a file without an address element is no account; an empty address still is",
       R"([{"file": "a.oeaccount", "name": "No address"},
           {"file": "b.oeaccount", "lines": ["<MessageAccount>", "<SMTP_EMAIL_ADDRESS type=\"SZ\"></SMTP_EMAIL_ADDRESS>",
                                             "</MessageAccount>"]}])",
       "a.oeaccount",
       {{u"", u"", u"", false}}},
      {"a later line wins; a line without \">\" gives the text before \"<\"",
       R"([{"file": "a.oeaccount", "lines": ["<Account_Name>First</Account_Name>", "<Account_Name>Second</Account_Name>",
                                             "smtp_email_address raw@x.org</x>", "<SMTP_Display_Name>"]}])",
       "a.oeaccount",
       {{u"Second", u"", u"", true}}},
      {"entries with the device or normal attribute bit are passed over",
       R"([{"file": "a.oeaccount", "email": "a@x.org", "attributes": 128},
           {"file": "b.oeaccount", "email": "b@x.org", "attributes": 64},
           {"file": "c.oeaccount", "email": "c@x.org", "attributes": 33},
           {"file": "d.oeaccount", "email": "d@x.org", "attributes": 2}])",
       "c.oeaccount",
       {{u"", u"c@x.org", u"", true}, {u"", u"d@x.org", u"", false}}},
      {"an empty default lists nothing", R"([{"file": "a.oeaccount", "email": "a@x.org"}])", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty defaultAccount leaves the "default" key out of the store altogether instead of
    // writing an empty string.
    Install(R"({"windowsMail": {)" +
            (c.defaultAccount.empty() ? std::string() : R"("default": ")" + c.defaultAccount + R"(", )") +
            R"("files": )" + c.files + "}}");
    EXPECT_EQ(Read(true), c.expected);
    NewSimulator();
    winsim::control::SetFileSystemRoot(root_.string());
    winsim::control::ClearRegistry();
    // The account files lie on the real disk and would otherwise be listed in the next case too.
    std::filesystem::remove_all(root_ / "Users");
  }
}

TEST_F(AccountsTest, NoFolderNoIdentityOrAnUnreadableFileEndTheRefreshQuietly) {
  const std::string two = R"({"windowsMail": {"default": "a.oeaccount", "files": [
      {"file": "a.oeaccount", "email": "a@x.org"}, {"file": "b.oeaccount", "email": "b@x.org"}]}})";
  Install(two);
  // A file another program holds without sharing cannot be opened: the refresh ends after the first.
  const HANDLE held = CreateFileW(
      reinterpret_cast<const WCHAR*>(
          u"C:\\Users\\User\\AppData\\Local\\Microsoft\\Windows Mail\\Local Folders\\b.oeaccount"),
      GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Without a valid handle nothing would block b.oeaccount, and the single row expected below
  // would mean nothing.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Record();
  EXPECT_EQ(Read(true), (std::vector<Row>{{u"", u"a@x.org", u"", true}}));
  // The trace must match as a whole line; its 1 agrees with the one account read before the open
  // failed.
  EXPECT_NE(std::find(Traces().begin(), Traces().end(), "- TzebOEAccounts.Refresh: 1"), Traces().end());
  CloseHandle(held);
  // With the handle closed the same files give both accounts, so the shorter list came from the
  // lock.
  EXPECT_EQ(Read(true).size(), 2u);
  // Counts handles still open after both refreshes, the one cut short included.
  EXPECT_EQ(winsim::control::OpenFileCount(), 0u);

  // Two ways of having no identity follow: the call answers nothing, then the identity object
  // cannot be created. Both leave the list empty even though the files are still there.
  simulator->GetFaults().AnswerNothing("IOEIdentity.GetCurrentIdentityID");
  EXPECT_EQ(Read(true).size(), 0u);
  simulator->GetFaults().Clear();
  simulator->GetFaults().FailCreation(oeapi::CLSID_OEIdentity);
  EXPECT_EQ(Read(true).size(), 0u);
  // The faults must be cleared before the folder is removed, or the last empty result could come
  // from them instead of from the missing folder.
  simulator->GetFaults().Clear();

  std::filesystem::remove_all(root_ / "Users");
  EXPECT_EQ(Read(true).size(), 0u);
}

TEST_F(AccountsTest, AValueThatIsNoStringEndsTheRefreshKeepingEarlierAccounts) {
  // No "identity" is given, so the accounts land under the global key that is opened below.
  Install(R"({"outlookExpress": {"default": "1", "accounts": [
      {"key": "1", "email": "a@x.org"}, {"key": "2", "email": "b@x.org"}, {"key": "3", "email": "c@x.org"}]}})");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Account Manager\\Accounts\\2", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const DWORD number = 7;
  RegSetValueExA(key, "Account Name", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  EXPECT_EQ(Read(false), (std::vector<Row>{{u"", u"a@x.org", u"", true}}));
}

TEST_F(AccountsTest, ARefreshTwiceGivesTheSameListAndAStoreMayDescribeBothHosts) {
  Install(std::string(R"({"outlookExpress": {"identity": ")") + kIdentity + R"(", "default": "1",
          "accounts": [{"key": "1", "name": "OE", "email": "oe@x.org"}]},
      "windowsMail": {"default": "w.oeaccount", "files": [{"file": "w.oeaccount", "name": "WM", "email": "wm@x.org"}]}})");
  StartModel(false);
  auto accounts = vcl::Create<zeb::TzebOEAccounts>(app);
  accounts->Refresh();
  // A refresh that added to the old list would make the count 2.
  accounts->Refresh();
  ASSERT_EQ(accounts->Count(), 1);
  EXPECT_EQ(accounts->Items(1)->AccountName(), u"OE");
  // Switches the host on a running module; the next Refresh must read the account files instead of
  // the registry.
  module->SetIsWindowsMail(true);
  accounts->Refresh();
  ASSERT_EQ(accounts->Count(), 1);
  EXPECT_EQ(accounts->Items(1)->AccountName(), u"WM");
  EXPECT_TRUE(accounts->Items(1)->IsDefault());
  // Freeing an account takes it out of its list, so the count drops to 0 without a refresh.
  accounts->Items(1)->Free();
  EXPECT_EQ(accounts->Count(), 0);
  // Freed here because the application object it was created on lives until TearDown.
  accounts.reset();
  // What the host writes: a byte-order mark, UTF-16 little-endian, one element per line.
  std::ifstream in(AccountFiles() + "/w.oeaccount", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 4u);
  // The length 4 is given because the text holds a zero byte: FF FE is the mark, then 3C 00 is "<"
  // in little-endian UTF-16. Built without a length, the string would end after "<".
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
}

// Needs no simulator, since ParseStore itself refuses the text before anything is installed.
TEST(AccountStoreTest, BadAccountsAreRefusedWithTheirPlace) {
  struct Case {
    const char* accounts;
    const char* error;
  };
  // The place is the path through the JSON with list positions counted from 0, as in accounts[0].
  const Case cases[] = {
      {R"({"thunderbird": {}})", "accounts: unknown key \"thunderbird\""},
      {R"({"outlookExpress": {"accounts": [{"name": "no key"}]}})",
       "accounts.outlookExpress.accounts[0]: missing \"key\""},
      {R"({"windowsMail": {"files": [{"file": "..\\evil.oeaccount"}]}})",
       "accounts.windowsMail.files[0].file: expected a name without path separators"},
      {R"({"windowsMail": {"files": [{"file": "a", "attributes": -1}]}})",
       "accounts.windowsMail.files[0].attributes: expected a file attribute mask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accounts);
    try {
      sim::ParseStore(std::string(R"({"folders": [], "accounts": )") + c.accounts + "}", "bad.json");
      ADD_FAILURE() << "accepted";
    } catch (const sim::StoreError& e) {
      // The whole message is compared, and it starts with the file name given to ParseStore as its
      // second argument.
      EXPECT_EQ(std::string(e.what()), std::string("bad.json: ") + c.error);
    }
  }
}

}  // namespace
}  // namespace model_test
