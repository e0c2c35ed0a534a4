// HKEY_CLASSES_ROOT as the user's classes (HKEY_CURRENT_USER\Software\Classes) over the machine's
// (HKEY_LOCAL_MACHINE\Software\Classes): reads, where writes and deletions land, and enumeration.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <winapi.h>

#include "winsim/control.h"

namespace {

// Exercises the merged class view through the ANSI registry calls. The tests fill the user's and
// the machine's branches, mostly through Write, then look at the view or at one branch through
// Read and Names and compare. SetUp and TearDown both reset the emulated registry, so keys left by
// one test do not reach the next. The two path constants hold the same text; only the root key
// passed beside them separates the machine's branch from the user's.
constexpr const char* kMachine = "Software\\Classes\\Qp.Merge";
constexpr const char* kUser = "Software\\Classes\\Qp.Merge";

class ClassesRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
  }
  void TearDown() override { winsim::control::Reset(); }

  // Creates the key together with missing parents, or opens it if it exists, then sets one string
  // value. A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
  // goes on with its next line.
  static void Write(HKEY root, const std::string& path, const char* name, const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of REG_SZ data includes the terminating null, so "user" is stored as 5 bytes.
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>(data.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Answers nullopt both for a missing key and for a missing value, so an expectation of nullopt
  // does not tell the two apart.
  static std::optional<std::string> Read(HKEY root, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    // Zero-filled, so data shorter than the buffer reads as a terminated string even if it was
    // stored without its null. A value over 256 bytes makes the query fail and comes back as
    // nullopt.
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return std::string(buffer);
  }
  // Subkey names, or value names, as RegEnumKeyEx / RegEnumValue list them; the counts RegQueryInfoKey gives.
  static std::vector<std::string> Names(HKEY root, const std::string& path, bool values, DWORD* counted) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::string> names;
    // Indexes run from 0 without gaps, and the first result other than success ends the list.
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Set again on each turn, because the call replaces the capacity with the length of the name
      // it returned. Kept outside the loop, a short name would shrink the room for the next one.
      DWORD chars = sizeof name;
      LONG rc = values ? RegEnumValueA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr)
                       : RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) break;
      // The returned length leaves out the terminator, so it is the exact length of the name.
      names.emplace_back(name, chars);
    }
    DWORD subkeys = 0, valueCount = 0;
    // The counts are asked for separately from the walk above, which lets a test compare them with
    // the number of names actually listed.
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &valueCount,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    *counted = values ? valueCount : subkeys;
    RegCloseKey(key);
    return names;
  }
};

// "Both" exists on both sides with different data, so its result shows which side wins. The other
// names exist on one side only and show that the view falls through to the machine value by value,
// not just key by key.
TEST_F(ClassesRootTest, ReadsSeeTheUsersKeysOverTheMachines) {
  Write(HKEY_LOCAL_MACHINE, kMachine, "Both", "machine");
  Write(HKEY_LOCAL_MACHINE, kMachine, "Machine", "machine only");
  Write(HKEY_CURRENT_USER, kUser, "Both", "user");
  Write(HKEY_CURRENT_USER, kUser, "User", "user only");
  Write(HKEY_LOCAL_MACHINE, "Software\\Classes\\Qp.MachineOnly", "", "machine key");
  const struct {
    const char* path;
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"Qp.Merge", "Both", "user"},          {"Qp.Merge", "Machine", "machine only"},
      {"Qp.Merge", "User", "user only"},     {"qp.merge", "Missing", std::nullopt},
      {"Qp.MachineOnly", "", "machine key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.name);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, c.path, c.name), c.expected);
  }
  DWORD counted = 0;
  // The user's values come first, then those of the machine that the user does not have. Four
  // values were written, but "Both" is listed and counted once, which gives 3.
  EXPECT_EQ(Names(HKEY_CLASSES_ROOT, "Qp.Merge", true, &counted),
            (std::vector<std::string>{"Both", "User", "Machine"}));
  EXPECT_EQ(counted, 3u);
  // The machine's classes are one set of keys under both of their names.
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kMachine, "Both"), "machine");
  // The dump lists the key under the name of the view, although the test wrote it through the
  // other two roots.
  EXPECT_NE(winsim::control::DumpRegistry().find("[HKEY_CLASSES_ROOT\\Qp.Merge]"), std::string::npos);
}

// Writes go through the view and are then looked for in each branch, so the table shows both where
// a value landed and where it did not.
TEST_F(ClassesRootTest, WritesGoToTheMachineUnlessTheUserHasTheKey) {
  // Gives the user the key before the view is written to; this is what sends the next write to the
  // user's branch.
  Write(HKEY_CURRENT_USER, kUser, "Both", "user");
  Write(HKEY_CLASSES_ROOT, "Qp.Merge", "Both", "through the view");
  // Neither branch has Qp.New, so the whole new path is created on the machine's side.
  Write(HKEY_CLASSES_ROOT, "Qp.New\\Sub", "", "new");
  const struct {
    HKEY root;
    const char* path;
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {HKEY_CURRENT_USER, kUser, "Both", "through the view"},
      {HKEY_LOCAL_MACHINE, kMachine, "Both", std::nullopt},
      {HKEY_LOCAL_MACHINE, "Software\\Classes\\Qp.New\\Sub", "", "new"},
      {HKEY_CURRENT_USER, "Software\\Classes\\Qp.New\\Sub", "", std::nullopt},
      {HKEY_CLASSES_ROOT, "Qp.New\\Sub", "", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Read(c.root, c.path, c.name), c.expected);
  }
  // Without rights on the machine, a user's key stays writable through the view; a new key does not.
  winsim::control::RefuseRegistryKey(HKEY_LOCAL_MACHINE, "Software",
                                     winsim::control::RegistryRefusal::Create);
  // The user already has Qp.Merge, so the create call just opens it and the refusal set on the
  // machine's branch does not come into play.
  Write(HKEY_CLASSES_ROOT, "Qp.Merge", "Later", "user");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, kUser, "Later"), "user");
  // Both paths would be new keys. Qp.Merge\Sub is refused although its parent belongs to the user:
  // the branch is chosen by the full path, not by the nearest existing parent.
  for (const char* path : {"Qp.Other", "Qp.Merge\\Sub"}) {
    SCOPED_TRACE(path);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
  }
}

// One deletion through the view removes one layer. While both exist, the first call uncovers the
// machine's key, the second removes that one, and the third finds nothing.
TEST_F(ClassesRootTest, DeletingRemovesTheUsersKeyFirst) {
  Write(HKEY_LOCAL_MACHINE, kMachine, "", "machine");
  Write(HKEY_CURRENT_USER, kUser, "", "user");
  // The rows are consecutive steps on the same registry, so their order matters.
  const struct {
    LONG rc;
    std::optional<std::string> after;
  } steps[] = {
      {ERROR_SUCCESS, "machine"}, {ERROR_SUCCESS, std::nullopt}, {ERROR_FILE_NOT_FOUND, std::nullopt}};
  for (const auto& step : steps) {
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Qp.Merge"), step.rc);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Qp.Merge", ""), step.after);
  }
  EXPECT_EQ(winsim::control::DumpRegistry().find("Qp.Merge"), std::string::npos);
}

// Six subkeys are written, three on each side. "C" and "c" are the same name to the registry, so
// five remain, sorted across both branches, and the user's spelling "c" is the one shown.
TEST_F(ClassesRootTest, EnumerationListsEachNameOnceInOrder) {
  for (const char* name : {"a", "C", "e"})
    Write(HKEY_LOCAL_MACHINE, std::string(kMachine) + "\\" + name, "", "");
  for (const char* name : {"b", "c", "d"}) Write(HKEY_CURRENT_USER, std::string(kUser) + "\\" + name, "", "");
  DWORD counted = 0;
  EXPECT_EQ(Names(HKEY_CLASSES_ROOT, "Qp.Merge", false, &counted),
            (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(counted, 5u);
  // The root of the view too: a user's class beside the machine's.
  std::vector<std::string> top = Names(HKEY_CLASSES_ROOT, "", false, &counted);
  // Qp.Merge exists in both branches and still appears once at the top level.
  EXPECT_EQ(top, std::vector<std::string>{"Qp.Merge"});
  EXPECT_EQ(counted, 1u);
}

TEST_F(ClassesRootTest, ATextNamingTheMachinesClassesLoadsIntoTheView) {
  ASSERT_EQ(
      winsim::control::ImportRegistryText("Windows Registry Editor Version 5.00\n\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Qp.Old]\n@=\"old\"\n\n"),
      std::nullopt);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Qp.Old", ""), "old");
  // The key was loaded by its machine path with SOFTWARE in capitals, and is written back under
  // the view. Comparing the whole text also proves that no second copy of it is dumped under the
  // machine's root.
  EXPECT_EQ(winsim::control::DumpRegistry(),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\Qp.Old]\n@=\"old\"\n\n");
}

}  // namespace
