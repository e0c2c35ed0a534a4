// Registry text that lists keys out of order and deletes as it goes: the tree comes out in Windows' order
// (subkeys by name, values by creation) through the API and in the text written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <winapi.h>

#include "winsim/control.h"

namespace {

class RegistryTextOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
  }
  void TearDown() override { winsim::control::Reset(); }
};

// The names RegEnumValue (values) or RegEnumKeyEx lists, in its order.
std::vector<std::string> Names(HKEY key, bool values) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    const LONG status = values ? RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                               : RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

TEST_F(RegistryTextOrderTest, KeysInAnyOrderAndDeletionsComeOutInWindowsOrder) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\T\\c]\n\n[HKEY_CURRENT_USER\\T\\B]\n\n[HKEY_CURRENT_USER\\T\\a]\n\n"
      "[HKEY_CURRENT_USER\\T\\d]\n\n[-HKEY_CURRENT_USER\\T\\B]\n\n[HKEY_CURRENT_USER\\T\\b]\n\n"
      "[HKEY_CURRENT_USER\\T]\n\"v0\"=dword:00000000\n\"v1\"=dword:00000001\n\"v2\"=dword:00000002\n"
      "\"v3\"=dword:00000003\n\"V1\"=-\n\"v3\"=-\n\"v1\"=dword:00000011\n\"V0\"=dword:00000010\n\n";
  ASSERT_EQ(winsim::control::ImportRegistryText(text), std::nullopt);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(Names(key, false), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Names(key, true), (std::vector<std::string>{"v0", "v2", "v1"}));
  DWORD data = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(key, "V1", nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(data, 0x11u);
  EXPECT_EQ(RegQueryValueExA(key, "v3", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  // Deleting while enumerating, as a cleanup loop does, still sees every remaining value in place.
  ASSERT_EQ(RegDeleteValueA(key, "v2"), ERROR_SUCCESS);
  EXPECT_EQ(Names(key, true), (std::vector<std::string>{"v0", "v1"}));
  ASSERT_EQ(RegDeleteKeyA(key, "c"), ERROR_SUCCESS);
  EXPECT_EQ(Names(key, false), (std::vector<std::string>{"a", "b", "d"}));
  RegCloseKey(key);
  EXPECT_EQ(winsim::control::DumpRegistry(),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\T]\n\"v0\"=dword:00000010\n\"v1\"=dword:00000011\n\n"
            "[HKEY_CURRENT_USER\\T\\a]\n\n[HKEY_CURRENT_USER\\T\\b]\n\n[HKEY_CURRENT_USER\\T\\d]\n\n");
}

}  // namespace
