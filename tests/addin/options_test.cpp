// TOptions against the emulated registry: the first-start marker, its presence test and a refused key.
#include <winapi.h>

#include <gtest/gtest.h>

#include "quillpost/qpOptions.h"
#include "quillpost/uConsts.h"
#include "winsim/control.h"

namespace {

using winsim::control::ExportRegistryKey;
using winsim::control::RegistryRefusal;

// Builds TOptions over different registry contents and checks two results: what NotFirstStart
// answers, and what the constructor left stored. The constructor does the work, so each test
// arranges the registry first, then creates the object and compares the answer and usually an
// export or dump. The presence of StartMode decides the answer, not its type or data. A key that
// can't be created is tolerated, while a value that can't be written raises.
const std::string kKey = quillpost::kOptionsKeyPath;

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { winsim::control::Reset(); }
  void TearDown() override { winsim::control::Reset(); }

  // Stores StartMode through the registry API, not through TOptions, so a test can plant types and
  // data TOptions would not write itself. The size is in bytes and includes a string's terminator:
  // "never read" is passed as 11. It returns void because the ASSERT macros need that.
  static void SetValue(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, quillpost::kStartModeValue, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(OptionsTest, NoKeyIsAFirstStartThatCreatesTheKeyAndWritesStartMode) {
  quillpost::TOptions options(kKey);
  EXPECT_FALSE(options.NotFirstStart());
  EXPECT_EQ(options.KeyPath(), kKey);
  EXPECT_EQ(options.RootKey(), HKEY_CURRENT_USER);
  // A missing key becomes an empty string here, so it fails as a plain mismatch. The whole export
  // is compared, so a stray extra value would fail too.
  EXPECT_EQ(ExportRegistryKey(HKEY_CURRENT_USER, kKey).value_or(""),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Zebworks\\Quillpost for Outlook Express]\n"
            "\"StartMode\"=dword:00000001\n\n");
}

TEST_F(OptionsTest, StartModeOfAnyTypeOrValueIsAnEarlierStartAndNothingIsWritten) {
  // Zero is the telling case: code that tested the number instead of its presence would take it
  // for a first start.
  const DWORD zero = 0, seven = 7;
  const char text[] = "never read";
  const BYTE bytes[] = {1, 2, 3};
  struct Case {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {"dword 0", REG_DWORD, &zero, sizeof zero},  {"dword 7", REG_DWORD, &seven, sizeof seven},
      {"string", REG_SZ, text, sizeof text},       {"empty string", REG_SZ, "", 1},
      {"binary", REG_BINARY, bytes, sizeof bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winsim::control::ClearRegistry();
    SetValue(c.type, c.data, c.size);
    // Taken after the value is planted and before TOptions runs, so the later comparison shows
    // that the constructor neither rewrote nor converted it.
    const std::string before = winsim::control::DumpRegistry();
    quillpost::TOptions options(kKey);
    EXPECT_TRUE(options.NotFirstStart());
    EXPECT_EQ(winsim::control::DumpRegistry(), before);
  }
}

TEST_F(OptionsTest, TheSecondStartIsNoFirstStartInEitherHost) {
  // Each temporary is gone at the end of its statement, so only the registry carries the marker
  // from this start to the next two.
  EXPECT_FALSE(quillpost::TOptions(kKey).NotFirstStart());
  const std::string afterFirst = winsim::control::DumpRegistry();
  EXPECT_TRUE(quillpost::TOptions(kKey).NotFirstStart());
  EXPECT_TRUE(quillpost::TOptions(kKey).NotFirstStart());
  EXPECT_EQ(winsim::control::DumpRegistry(), afterFirst);
}

TEST_F(OptionsTest, AKeyThatCannotBeCreatedIsAFirstStartThatWritesNothing) {
  struct Case {
    const char* name;
    std::string refused;
    RegistryRefusal what;
  } cases[] = {
      {"the key itself", kKey, RegistryRefusal::Create},
      {"its parent", "Software\\Zebworks", RegistryRefusal::Create | RegistryRefusal::Open},
      {"the whole root", "", RegistryRefusal::All},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winsim::control::ClearRegistry();
    // Lifts the previous case's refusal first, so that only this case's refusal is in force when
    // TOptions runs.
    winsim::control::ClearRegistryRefusals();
    winsim::control::RefuseRegistryKey(HKEY_CURRENT_USER, c.refused, c.what);
    quillpost::TOptions options(kKey);
    EXPECT_FALSE(options.NotFirstStart());
    winsim::control::ClearRegistryRefusals();
    // Only the header may remain: not even a parent key is left behind by the failed creation.
    EXPECT_EQ(winsim::control::DumpRegistry(), "Windows Registry Editor Version 5.00\n\n");
  }
}

TEST_F(OptionsTest, AValueThatCannotBeWrittenRaisesToTheCaller) {
  // The key is made beforehand and holds no value, so opening it can succeed and the refusal below
  // hits only the writing of StartMode.
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
  winsim::control::RefuseRegistryKey(HKEY_CURRENT_USER, kKey, RegistryRefusal::Write);
  EXPECT_THROW(quillpost::TOptions options(kKey), vcl::ERegistryException);
}

}  // namespace
