// Tests of the typed registry access helpers: owning keys, optional reads, enumeration past any buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <winapi.h>

#include "qp/com/registry.h"
#include "winsim/control.h"

namespace {

namespace reg = qp::com::reg;

class RegistryAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    // Set after Reset, which takes a file name from WINSIM_REGISTRY. The empty name keeps the test
    // away from a registry file named in the environment.
    winsim::control::SetRegistryFile("");
    key_ = reg::TryCreateKey(HKEY_CURRENT_USER, std::string("Software\\Typed"));
    ASSERT_TRUE(key_);
  }
  void TearDown() override {
    // The handle is closed while the registry it belongs to still stands; the other way round it
    // would outlive it.
    key_.reset();
    winsim::control::Reset();
  }
  // Writes the bytes exactly as given, so a test can store data that does not fit its type, such
  // as a two-byte REG_DWORD.
  void Set(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(RegSetValueExA(key_.get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }

  qp::com::UniqueHKey key_;
};

TEST_F(RegistryAccessTest, ReadsAnswerNothingForAnAbsentValueOrAnotherType) {
  Set("Text", REG_SZ, {'a', 'b', 0});
  // The text ends at the first zero although more bytes follow, and %x% comes back unexpanded.
  Set("Expand", REG_EXPAND_SZ, {'%', 'x', '%', 0, 'z', 0});
  // Little-endian bytes, so this is 0x8000002a. The top bit set shows that the number is read as
  // unsigned.
  Set("Number", REG_DWORD, {0x2a, 0, 0, 0x80});
  Set("Short", REG_DWORD, {1, 2});
  Set("Blob", REG_BINARY, {1, 2, 3});
  const struct {
    const char* name;
    std::optional<std::string> text;
    std::optional<DWORD> number;
  } cases[] = {
      {"Text", "ab", std::nullopt},
      {"TEXT", "ab", std::nullopt},
      {"Expand", "%x%", std::nullopt},
      {"Number", std::nullopt, 0x8000002a},
      {"Short", std::nullopt, std::nullopt},
      {"Blob", std::nullopt, std::nullopt},
      {"Missing", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reg::TryGetString(key_.get(), std::string(c.name)), c.text);
    EXPECT_EQ(reg::TryGetDword(key_.get(), std::string(c.name)), c.number);
  }
  EXPECT_EQ(reg::TryGetString(key_.get(), std::u16string(u"Text")), u"ab");
  EXPECT_EQ(reg::TryGetValue(key_.get(), std::string("Blob"))->data, (std::vector<BYTE>{1, 2, 3}));
  EXPECT_FALSE(reg::TryGetValue(key_.get(), std::string("Missing")));
}

TEST_F(RegistryAccessTest, OpeningAnswersAnEmptyKeyAndTheReason) {
  // Failure is told twice, by an empty key and by the error code here. A success must set it back
  // to ERROR_SUCCESS, which the second call checks over the earlier error.
  LONG status = 0;
  EXPECT_FALSE(reg::TryOpenKey(HKEY_CURRENT_USER, "Software\\Absent", KEY_READ, &status));
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
  auto opened = reg::TryOpenKey(HKEY_CURRENT_USER, std::u16string(u"software\\typed"), KEY_READ, &status);
  EXPECT_TRUE(opened);
  EXPECT_EQ(status, ERROR_SUCCESS);
  winsim::control::RefuseRegistryKey(HKEY_CURRENT_USER, "Software\\Denied",
                                     winsim::control::RegistryRefusal::All);
  EXPECT_FALSE(
      reg::TryCreateKey(HKEY_CURRENT_USER, std::string("Software\\Denied"), KEY_ALL_ACCESS, &status));
  EXPECT_EQ(status, ERROR_ACCESS_DENIED);
}

// Names and data longer than any first guess come back whole, in the registry's order.
TEST_F(RegistryAccessTest, EnumerationGrowsItsBuffersAndKeepsTheOrder) {
  // The huge value stands between two small ones, so buffers have to grow in the middle of the
  // enumeration without skipping or repeating an entry.
  const std::string longName(5000, 'n');
  std::vector<BYTE> bigData(100000, 7);
  Set("Zeta", REG_SZ, {'z', 0});
  Set(longName, REG_BINARY, bigData);
  Set("Alpha", REG_DWORD, {1, 0, 0, 0});
  auto values = reg::Values<char>(key_.get());
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "Zeta");
  EXPECT_EQ(*reg::StringOf(values[0]), "z");
  EXPECT_EQ(values[1].name, longName);
  EXPECT_EQ(values[1].type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(values[1].data, bigData);
  EXPECT_EQ(values[2].name, "Alpha");
  EXPECT_EQ(
      reg::ValueNames<char16_t>(key_.get()),
      (std::vector<std::u16string>{u"Zeta", std::u16string(longName.begin(), longName.end()), u"Alpha"}));

  const std::string longest(255, 'k');
  for (const std::string& name : {std::string("b"), longest, std::string("A")})
    ASSERT_TRUE(reg::TryCreateKey(key_.get(), name));
  // Subkeys come in name order without regard to case, while the values above came in the order
  // they were made. The longest name has 255 characters, the most a key may have.
  EXPECT_EQ(reg::SubkeyNames<char>(key_.get()), (std::vector<std::string>{"A", "b", longest}));
  // The temporary key lives until the end of this statement, so its handle is still open while the
  // names are read.
  EXPECT_TRUE(reg::SubkeyNames<char>(reg::TryOpenKey(key_.get(), "A").get()).empty());
}

}  // namespace
