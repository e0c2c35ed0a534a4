// Tests of vcl::TRegistry: opening keys relative and absolute, typed values, what raises and what answers
// false.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <winapi.h>

#include "vcl/Registry.h"
#include "winsim/control.h"

namespace {

using vcl::ERegistryException;
using vcl::TRegistry;

// The tests drive vcl::TRegistry against the simulated registry of winsim, and look at the outcome
// through the class itself, the raw Reg* calls or a text dump of the whole registry. Resetting
// before and after each test keeps keys and refusals from reaching the next one, which matters
// most where a test compares the entire dump.
class TRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
  }
  void TearDown() override { winsim::control::Reset(); }
};

constexpr char kOptions[] = "Software\\Zebworks\\Quillpost for Outlook Express";

TEST_F(TRegistryTest, StartsAtTheCurrentUserWithFullAccess) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_ALL_ACCESS));
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), "");
}

TEST_F(TRegistryTest, OpensKeysRelativeToTheCurrentKeyOrTheRoot) {
  TRegistry reg;
  // Passing true creates what is missing, including the levels in between: nothing below Software
  // exists yet at this point.
  ASSERT_TRUE(reg.OpenKey(kOptions, true));
  EXPECT_NE(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), kOptions);
  // Without a leading backslash the name is resolved below the current key, and CurrentPath grows
  // by it.
  ASSERT_TRUE(reg.OpenKey("Sub", true));
  EXPECT_EQ(reg.CurrentPath(), std::string(kOptions) + "\\Sub");
  // A leading backslash starts again from the root key; it is not kept in CurrentPath.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Zebworks", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zebworks");

  // A failed open keeps the current key.
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zebworks");
  // KeyExists resolves names the way OpenKey does. With Software\Zebworks current, Sub lies one
  // level further down, so the bare name "Sub" is not found below.
  EXPECT_TRUE(reg.KeyExists("Quillpost for Outlook Express\\Sub"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Zebworks"));
  EXPECT_FALSE(reg.KeyExists("Sub"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("Missing"));

  // The key lives under the root it was opened in.
  HKEY check = nullptr;
  // The raw API confirms the result independently of TRegistry. The handle in check belongs to the
  // test, so it must be closed here.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kOptions) + "\\Sub").c_str(), 0, KEY_READ, &check),
            ERROR_SUCCESS);
  RegCloseKey(check);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_READ, &check), ERROR_FILE_NOT_FOUND);
}

TEST_F(TRegistryTest, ChangingTheRootClosesTheCurrentKey) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kOptions, true));
  reg.SetRootKey(HKEY_CURRENT_USER);  // the same root: nothing changes
  EXPECT_EQ(reg.CurrentPath(), kOptions);
  // The handle is copied before the root changes, because CurrentKey answers null afterwards and
  // the closed handle could no longer be tested.
  HKEY old = reg.CurrentKey();
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_EQ(RegCloseKey(old), ERROR_INVALID_HANDLE);  // already closed
  ASSERT_TRUE(reg.OpenKey("Software\\Nektra\\OEAPI\\Plugins", true));
  reg.WriteString("Quillpost (QuillpostOE.QuillpostOEClass)", "QuillpostOE.QuillpostOEClass");
  // Header and value are searched as one string, which proves that the value sits directly under
  // the HKEY_LOCAL_MACHINE key and not merely somewhere in the dump.
  EXPECT_NE(winsim::control::DumpRegistry().find("[HKEY_LOCAL_MACHINE\\Software\\Nektra\\OEAPI\\Plugins]\n"
                                                 "\"Quillpost (QuillpostOE.QuillpostOEClass)\"="
                                                 "\"QuillpostOE.QuillpostOEClass\"\n"),
            std::string::npos);
}

TEST_F(TRegistryTest, ReadsAndWritesValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kOptions, true));
  EXPECT_FALSE(reg.ValueExists("StartMode"));
  reg.WriteInteger("StartMode", 1);
  // The literal is split because a hex escape takes as many hex digits as follow: "\xDFe" would be
  // read as one escape, with the e swallowed.
  reg.WriteString("Name",
                  "Gr\xFC\xDF"
                  "e");
  reg.WriteString("Empty", "");
  reg.WriteInteger("Negative", -5);
  // Value names are matched without regard to case; the value was written as StartMode.
  EXPECT_TRUE(reg.ValueExists("startmode"));
  EXPECT_EQ(reg.ReadInteger("StartMode"), 1);
  // In 32 bits -5 is 0xFFFFFFFB, and it must come back signed.
  EXPECT_EQ(reg.ReadInteger("Negative"), -5);
  EXPECT_EQ(reg.ReadString("Name"),
            "Gr\xFC\xDF"
            "e");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  // A missing value and an empty one both read as "", so ReadString cannot tell them apart;
  // ValueExists, or GetDataSize with its -1, can.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.GetDataType("StartMode"), vcl::TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  // Value names come back in the order they were written, not sorted.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"StartMode", "Name", "Empty", "Negative"}));

  // ANSI text reaches the wide API as the same characters.
  char16_t wide[16] = {};
  // The size is given in bytes, not characters: 16 char16_t make 32.
  DWORD size = sizeof wide;
  ASSERT_EQ(
      RegQueryValueExW(reg.CurrentKey(), u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wide), u"Grüße");

  EXPECT_TRUE(reg.DeleteValue("Name"));
  EXPECT_FALSE(reg.DeleteValue("Name"));
  EXPECT_FALSE(reg.ValueExists("Name"));
}

TEST_F(TRegistryTest, KeyNamesAndRecursiveDelete) {
  TRegistry reg;
  // The same object keeps the previous key open between rounds, so the leading backslash is
  // needed; without it the second path would be created below the first.
  for (const char* path : {"Software\\Tree\\b\\deep\\deeper", "Software\\Tree\\A", "Software\\Tree\\c"})
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + path, true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree", false));
  EXPECT_TRUE(reg.HasSubKeys());
  // The keys were created in the order b, A, c; the names come back sorted.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A", "b", "c"}));
  // b still contains deep\deeper, so success here means the subtree went with it.
  EXPECT_TRUE(reg.DeleteKey("b"));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A", "c"}));
  EXPECT_FALSE(reg.DeleteKey("b"));
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Tree"));  // with its subkeys, from the root
  reg.CloseKey();
  EXPECT_FALSE(reg.KeyExists("Software\\Tree"));
  EXPECT_TRUE(reg.KeyExists("Software"));
  EXPECT_TRUE(reg.GetKeyNames().empty());  // no key open
}

TEST_F(TRegistryTest, RaisesWhereTheLibraryRaises) {
  {
    // A separate object in its own scope writes the values and closes its key before the readers
    // open theirs.
    TRegistry setup;
    ASSERT_TRUE(setup.OpenKey(kOptions, true));
    setup.WriteInteger("Count", 3);
    setup.WriteString("Short", "1");
    setup.WriteString("Long", "a longer text");
  }
  // Only writing is refused, so opening the key with creation still succeeds below and the failure
  // shows up at WriteInteger.
  winsim::control::RefuseRegistryKey(HKEY_CURRENT_USER, "Software\\Refused",
                                     winsim::control::RegistryRefusal::Write);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kOptions, false));
  TRegistry refused;
  ASSERT_TRUE(refused.OpenKey("Software\\Refused", true));
  TRegistry readOnly;
  ASSERT_TRUE(readOnly.OpenKeyReadOnly(kOptions));
  // OpenKeyReadOnly also lowers the object's access from the full access it starts with.
  EXPECT_EQ(readOnly.Access(), static_cast<REGSAM>(KEY_READ));
  TRegistry closed;

  // Two messages separate the failed reads. "1" with its terminator takes 2 bytes, which fit a
  // 32-bit integer, so the type is what gets refused; "a longer text" takes 14, so fetching the
  // data already fails. The lambdas capture by reference and therefore need the registry objects
  // above to stay alive.
  const struct {
    const char* what;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"a string read of an integer", [&] { reg.ReadString("Count"); }, "Invalid data type for 'Count'"},
      {"an integer read of a short string", [&] { reg.ReadInteger("Short"); },
       "Invalid data type for 'Short'"},
      {"an integer read of a long string", [&] { reg.ReadInteger("Long"); }, "Failed to get data for 'Long'"},
      {"an integer read of a missing value", [&] { reg.ReadInteger("Missing"); },
       "Failed to get data for 'Missing'"},
      {"a write to a refused key", [&] { refused.WriteInteger("StartMode", 1); },
       "Failed to set data for 'StartMode'"},
      {"a write through a read-only key", [&] { readOnly.WriteString("Name", "x"); },
       "Failed to set data for 'Name'"},
      {"a write with no key open", [&] { closed.WriteString("Name", "x"); }, "Failed to set data for 'Name'"},
      {"a read with no key open", [&] { closed.ReadInteger("Count"); }, "Failed to get data for 'Count'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // What only answers.
  EXPECT_EQ(closed.ReadString("Count"), "");
  EXPECT_FALSE(closed.ValueExists("Count"));
  EXPECT_FALSE(closed.DeleteValue("Count"));
  EXPECT_FALSE(refused.DeleteValue("Count"));
  // The read-only object can still read; only its writes raise.
  EXPECT_EQ(readOnly.ReadInteger("Count"), 3);
}

TEST_F(TRegistryTest, RefusedCreationAnswersFalse) {
  winsim::control::RefuseRegistryKey(HKEY_LOCAL_MACHINE, "", winsim::control::RegistryRefusal::Create);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The same refusal is answered in two ways: OpenKey returns false and leaves no key open, while
  // CreateKey raises.
  EXPECT_FALSE(reg.OpenKey("Software\\Nektra\\OEAPI\\Plugins", true));
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_THROW(reg.CreateKey("Software\\X"), ERegistryException);
  // A dump holding nothing but its header shows that no intermediate key, such as Software, was
  // left by the failed attempts.
  EXPECT_EQ(winsim::control::DumpRegistry(), "Windows Registry Editor Version 5.00\n\n");
}

TEST_F(TRegistryTest, DestructorClosesTheKey) {
  // The handle outlives the object so that it can be probed afterwards: it answers a query inside
  // the scope and is invalid once the destructor has run.
  HKEY key = nullptr;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kOptions, true));
    key = reg.CurrentKey();
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

}  // namespace
