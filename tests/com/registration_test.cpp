// The class registration kit: which rows a class writes, in which order, and what an empty field leaves out.
#include "qp/com/registration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using qp::com::ClassRegistration;
using qp::com::RegistryRow;

// Compares the registry rows computed for a COM class with the expected ones and checks how an
// install command line selects a scope. The tests work on RegistryRow values alone and write
// nothing to the registry themselves. Row order is part of what is checked.
constexpr CLSID kClsid = {0x82856651, 0xDD6C, 0x4B34, {0x87, 0xDF, 0x35, 0x14, 0x3F, 0x8A, 0xCD, 0x67}};
constexpr GUID kLibid = {0x64FA2B2C, 0xFBFD, 0x4139, {0xA3, 0x6E, 0xDB, 0x92, 0x76, 0xC2, 0x29, 0x03}};

// Flattens each row to "key [valueName] = data" so that whole lists can be compared at once. An
// unnamed value, the default value of its key, shows as "[]". The root check limits this helper to
// rows for all users.
std::vector<std::string> Lines(const std::vector<RegistryRow>& rows) {
  std::vector<std::string> lines;
  for (const RegistryRow& row : rows) {
    EXPECT_EQ(row.root, HKEY_CLASSES_ROOT);
    lines.push_back(row.key + " [" + row.valueName + "] = " + row.data);
  }
  return lines;
}

TEST(ComRegistrationTest, ClassRowsFollowTheClassInAFixedOrder) {
  const std::string clsidKey = "CLSID\\{82856651-DD6C-4B34-87DF-35143F8ACD67}";
  struct Case {
    const char* name;
    ClassRegistration entry;
    std::vector<std::string> expected;
  };
  // With every field set there are eight rows. An empty ProgID removes three of them (its own key,
  // the Clsid below it and the ProgID entry), and the threading model, version and type library
  // one each, which leaves the two of the second case.
  const Case cases[] = {
      {"every field",
       {kClsid, "Lib.Class", "Class Object", "Apartment", "1.0", kLibid},
       {clsidKey + " [] = Class Object", clsidKey + "\\InprocServer32 [] = C:\\lib.dll",
        clsidKey + "\\InprocServer32 [ThreadingModel] = Apartment", "Lib.Class [] = Class Object",
        "Lib.Class\\Clsid [] = {82856651-DD6C-4B34-87DF-35143F8ACD67}", clsidKey + "\\ProgID [] = Lib.Class",
        clsidKey + "\\Version [] = 1.0", clsidKey + "\\TypeLib [] = {64FA2B2C-FBFD-4139-A36E-DB9276C22903}"}},
      {"no ProgID, threading model, version or type library",
       {kClsid, "", "Class Object", "", "", std::nullopt},
       {clsidKey + " [] = Class Object", clsidKey + "\\InprocServer32 [] = C:\\lib.dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines(qp::com::ClassRegistryRows(c.entry, "C:\\lib.dll")), c.expected);
  }
}

TEST(ComRegistrationTest, TheCurrentUsersRowsAreTheSameKeysBelowItsClasses) {
  const ClassRegistration entry{kClsid, "Lib.Class", "Class Object", "Apartment", "1.0", kLibid};
  const auto machine = qp::com::ClassRegistryRows(entry, "C:\\lib.dll");
  const auto user = qp::com::ClassRegistryRows(entry, "C:\\lib.dll", qp::com::RegistrationScope::CurrentUser);
  // Fatal, because the loop uses one index for both lists.
  ASSERT_EQ(user.size(), machine.size());
  for (size_t i = 0; i < user.size(); ++i) {
    SCOPED_TRACE(machine[i].key);
    EXPECT_EQ(user[i].root, HKEY_CURRENT_USER);
    // For example, Lib.Class becomes Software\Classes\Lib.Class under HKEY_CURRENT_USER.
    EXPECT_EQ(user[i].key, "Software\\Classes\\" + machine[i].key);
    EXPECT_EQ(user[i].valueName, machine[i].valueName);
    EXPECT_EQ(user[i].data, machine[i].data);
  }
}

TEST(ComRegistrationTest, AnInstallCommandLineNamesItsScope) {
  using qp::com::RegistrationScope;
  // Case does not matter, but the whole text must match: "User" is accepted and "user " with a
  // trailing space is not. Null and empty text mean all users, and nullopt stands for an unknown
  // word.
  const struct {
    const char16_t* commandLine;
    std::optional<RegistrationScope> scope;
  } cases[] = {
      {u"user", RegistrationScope::CurrentUser},
      {u"User", RegistrationScope::CurrentUser},
      {nullptr, RegistrationScope::AllUsers},
      {u"", RegistrationScope::AllUsers},
      {u"ALL", RegistrationScope::AllUsers},
      {u"user ", std::nullopt},
      {u"machine", std::nullopt},
  };
  for (const auto& c : cases) {
    // Null is handled apart, since length would read through the pointer. Copying char16_t to char
    // is enough for these ASCII texts.
    SCOPED_TRACE(
        c.commandLine
            ? std::string(c.commandLine, c.commandLine + std::char_traits<char16_t>::length(c.commandLine))
            : "(null)");
    // The cast relies on wchar_t being 16 bits wide, as it is on Windows.
    EXPECT_EQ(qp::com::InstallScope(reinterpret_cast<LPCWSTR>(c.commandLine)), c.scope);
  }
}

}  // namespace
