// Tests of the emulated registry: keys and values under the three roots, the error codes, access rights,
// injected refusals, the .reg text form and the backing file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <winapi.h>

#include "winsim/control.h"

namespace {

using winsim::control::RegistryRefusal;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    // Comes after Reset, because Reset takes the file name from WINSIM_REGISTRY. Without this line
    // a variable set in the environment would let the tests change that file.
    winsim::control::SetRegistryFile("");
  }
  void TearDown() override {
    // The results are ignored on purpose: the list can hold null from a failed Create, or handles
    // that a test made stale by a Reset of its own.
    for (HKEY key : open_) RegCloseKey(key);
    winsim::control::Reset();
  }

  // Creates (or opens) a key that the fixture closes at the end.
  HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, sam, nullptr, &key, nullptr), ERROR_SUCCESS) << path;
    open_.push_back(key);
    return key;
  }
  // Expects the key to exist and gives a new handle with just the rights in sam. The fixture
  // closes it at the end, so tests do not close these handles themselves.
  HKEY Open(HKEY root, const char* path, REGSAM sam) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path, 0, sam, &key), ERROR_SUCCESS) << path;
    open_.push_back(key);
    return key;
  }

  // The stored size counts the terminating zero, which GetString takes off again. "kept" is stored
  // as five bytes.
  static void SetString(HKEY key, const char* name, const std::string& text) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  // Reads through a buffer of 256 bytes, so longer text fails the test here. The last byte is
  // dropped as the terminator; an empty value of size 0 gives an empty string instead of a length
  // below zero.
  static std::string GetString(HKEY key, const char* name) {
    char buffer[256] = {};
    DWORD size = sizeof buffer, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return std::string(buffer, size ? size - 1 : 0);
  }

  std::vector<HKEY> open_;
};

TEST_F(RegistryTest, KeysAndValuesUnderEveryRoot) {
  const struct {
    HKEY root;
    const char* name;
  } roots[] = {{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
               {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
               {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}};
  for (const auto& r : roots) {
    SCOPED_TRACE(r.name);
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(r.root, "Software\\Quill\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    open_.push_back(key);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    SetString(key, "Text", r.name);
    // A null name and an empty name both mean the key's default value: it is set here with null,
    // read below with "", and written as @ in the text form.
    SetString(key, nullptr, "default");
    DWORD number = 10;
    ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
              ERROR_SUCCESS);

    // Creating a key that exists opens it and keeps its values. Each open gives a handle of its
    // own, even for the same key.
    HKEY again = Create(r.root, "Software\\Quill\\Sub");
    HKEY read = Open(r.root, "Software\\Quill\\Sub", KEY_READ);
    EXPECT_NE(again, read);
    EXPECT_EQ(GetString(read, "Text"), r.name);
    EXPECT_EQ(GetString(read, ""), "default");
    DWORD value = 0, size = sizeof value, type = 0;
    ASSERT_EQ(RegQueryValueExA(read, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 10u);
  }
  std::string dump = winsim::control::DumpRegistry();
  // Values appear in the order they were set, not by name, and the number 10 is written as eight
  // hex digits.
  EXPECT_NE(
      dump.find("[HKEY_CLASSES_ROOT\\Software\\Quill\\Sub]\n\"Text\"=\"HKEY_CLASSES_ROOT\"\n@=\"default\"\n"
                "\"Number\"=dword:0000000a\n"),
      std::string::npos)
      << dump;
  EXPECT_NE(dump.find("[HKEY_LOCAL_MACHINE\\Software\\Quill\\Sub]"), std::string::npos);
}

TEST_F(RegistryTest, NamesIgnoreCaseKeepTheirCaseAndEnumerateInOrder) {
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Order");
  for (const char* name : {"Charlie", "alpha", "Bravo"}) Create(parent, name);
  Create(HKEY_CURRENT_USER, "SOFTWARE\\order\\ALPHA");  // the same key again
  std::vector<std::string> names;
  char name[32];
  for (DWORD i = 0;; ++i) {
    // Set anew in each round, since the call replaces the buffer size with the length of the name
    // it found.
    DWORD chars = sizeof name;
    LONG rc = RegEnumKeyExA(parent, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    names.emplace_back(name, chars);
  }
  // Three names, not four: the other spelling opened the existing key and did not change its case.
  // By character code "Bravo" would come before "alpha", so the order ignores case.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Bravo", "Charlie"}));

  // Values keep their creation order and the case of their first writing.
  for (const char* value : {"Zulu", "yankee", "XRAY"}) SetString(parent, value, value);
  SetString(parent, "zulu", "again");
  names.clear();
  for (DWORD i = 0;; ++i) {
    DWORD chars = sizeof name;
    if (RegEnumValueA(parent, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Zulu", "yankee", "XRAY"}));
  EXPECT_EQ(GetString(parent, "ZULU"), "again");
}

TEST_F(RegistryTest, QueryAnswersSizesAndConvertsBetweenAnsiAndWide) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Text");
  // The literal is split because the "e" would otherwise be read as a further hex digit of \xDF.
  SetString(key, "Greeting",
            "Gr\xFC\xDF"
            "e \x80");  // Windows-1252: Grüße €
  DWORD size = 0, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Greeting", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // Seven characters and the terminator in Windows-1252, one byte each. The wide query below
  // reports 16 for the same text, two bytes a character.
  EXPECT_EQ(size, 8u);
  char small[4];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);

  char16_t wide[16] = {};
  size = sizeof wide;
  ASSERT_EQ(RegQueryValueExW(key, u"GREETING", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(std::u16string(wide), u"Grüße €");

  // The euro sign has the byte 0x80 in the ANSI code page and survives; the letter without a byte
  // there becomes a question mark.
  const std::u16string euro = u"\u20AC \u0141";  // Ł has no Windows-1252 byte
  ASSERT_EQ(RegSetValueExW(key, u"Wide", 0, REG_SZ, reinterpret_cast<const BYTE*>(euro.c_str()),
                           static_cast<DWORD>((euro.size() + 1) * 2)),
            ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, "Wide"), "\x80 ?");
}

TEST_F(RegistryTest, ErrorCodes) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Errors\\Child");
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Errors");
  HKEY readOnly = Open(HKEY_CURRENT_USER, "Software\\Errors", KEY_READ);
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &closed), ERROR_SUCCESS);
  // Closed before the table is built, so the row that closes it again must be refused. This relies
  // on its handle value not being given out again to the key created next.
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  HKEY doomed = Create(HKEY_CURRENT_USER, "Software\\Doomed");
  // The key goes while its handle stays open. Such a handle answers ERROR_KEY_DELETED, which sets
  // it apart from a closed or made-up one.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Doomed"), ERROR_SUCCESS);
  DWORD one = 1, size = 4, reserved = 0;
  char buffer[8];
  HKEY out = nullptr;
  const BYTE* data = reinterpret_cast<const BYTE*>(&one);

  // The calls run while this table is being built, in the order of the rows, and the loop only
  // compares the results. A row that changed the registry would therefore affect the rows after
  // it.
  const struct {
    const char* what;
    LONG got;
    LONG expected;
  } cases[] = {
      {"open a missing key", RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"query a missing value", RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, nullptr),
       ERROR_FILE_NOT_FOUND},
      {"query an unset default value", RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, nullptr),
       ERROR_FILE_NOT_FOUND},
      {"delete a missing value", RegDeleteValueA(key, "Missing"), ERROR_FILE_NOT_FOUND},
      {"delete a missing key", RegDeleteKeyA(parent, "Missing"), ERROR_FILE_NOT_FOUND},
      {"a handle never opened", RegSetValueExA(reinterpret_cast<HKEY>(0x7777), "x", 0, REG_DWORD, data, 4),
       ERROR_INVALID_HANDLE},
      {"a null handle", RegQueryValueExA(nullptr, "x", nullptr, nullptr, nullptr, nullptr),
       ERROR_INVALID_HANDLE},
      {"a closed handle", RegCloseKey(closed), ERROR_INVALID_HANDLE},
      {"a handle of a deleted key", RegSetValueExA(doomed, "x", 0, REG_DWORD, data, 4), ERROR_KEY_DELETED},
      {"write through KEY_READ", RegSetValueExA(readOnly, "x", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED},
      {"delete a value through KEY_READ", RegDeleteValueA(readOnly, "x"), ERROR_ACCESS_DENIED},
      {"create a subkey through KEY_READ",
       RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
       ERROR_ACCESS_DENIED},
      {"delete a key with subkeys", RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Errors"),
       ERROR_ACCESS_DENIED},
      {"delete a root", RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED},
      {"enumerate past the end", RegEnumKeyExA(key, 0, buffer, &size, nullptr, nullptr, nullptr, nullptr),
       ERROR_NO_MORE_ITEMS},
      {"reserved not null", RegQueryValueExA(key, nullptr, &reserved, nullptr, nullptr, nullptr),
       ERROR_INVALID_PARAMETER},
      {"data without a size",
       RegQueryValueExA(parent, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
       ERROR_INVALID_PARAMETER},
      {"a leading backslash", RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &out),
       ERROR_BAD_PATHNAME},
      {"open below HKEY_USERS", RegOpenKeyExA(HKEY_USERS, ".DEFAULT", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"create below HKEY_USERS",
       RegCreateKeyExA(HKEY_USERS, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
       ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.expected);
  }
  // None of the failing open and create calls above may have stored a handle.
  EXPECT_EQ(out, nullptr);
}

// Windows' limits: 512 levels of keys below a root, 255 characters a name; deeper or longer is refused and
// creates nothing.
TEST_F(RegistryTest, KeysNestAtMost512LevelsWithNamesOfAtMost255Characters) {
  // Builds a path with the given number of parts: path(3) is L\L\L.
  auto path = [](int levels) {
    std::string p = "L";
    for (int i = 1; i < levels; ++i) p += "\\L";
    return p;
  };
  const struct {
    const char* what;
    std::string path;
    LONG expected;
  } cases[] = {
      {"512 levels", path(512), ERROR_SUCCESS},
      {"513 levels", path(513), ERROR_INVALID_PARAMETER},
      {"a name of 255", "Long\\" + std::string(255, 'n'), ERROR_SUCCESS},
      {"a name of 256", "Longer\\" + std::string(256, 'n'), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              c.expected);
    if (key) open_.push_back(key);
  }
  // The relative path has only two parts, but from level 511 it would end at 513. The limit counts
  // from the root and not from the handle that was passed in.
  HKEY deepest = Open(HKEY_CURRENT_USER, path(511).c_str(), KEY_ALL_ACCESS);
  HKEY out = nullptr;
  EXPECT_EQ(RegCreateKeyExA(deepest, "L\\L", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
            ERROR_INVALID_PARAMETER);
  // "Longer" alone would have been a good name. The whole path is checked before the first key is
  // made, so a bad last part leaves no parents behind.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Longer", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
  // The text form of the deepest key reads back as the same registry.
  std::string dump = winsim::control::DumpRegistry();
  EXPECT_NE(dump.find("[HKEY_CURRENT_USER\\" + path(512) + "]\n"), std::string::npos);
  ASSERT_EQ(winsim::control::ImportRegistryText(dump), std::nullopt);
  // Importing a text over the registry it came from changes nothing.
  EXPECT_EQ(winsim::control::DumpRegistry(), dump);
}

TEST_F(RegistryTest, EnumerationReportsMoreDataForShortBuffers) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Enum");
  Create(key, "LongSubkeyName");
  SetString(key, "Value", "0123456789");
  char name[4];
  DWORD chars = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  char valueName[16], data[4];
  DWORD nameChars = sizeof valueName, dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueA(key, 0, valueName, &nameChars, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                          &dataSize),
            ERROR_MORE_DATA);
  // Ten digits and the terminator. The needed size is reported along with ERROR_MORE_DATA, so a
  // caller can allocate and ask again.
  EXPECT_EQ(dataSize, 11u);
  DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 1u);
  // Lengths of names leave out the terminator: "LongSubkeyName" has 14 characters and "Value" has
  // 5.
  EXPECT_EQ(maxSubkey, 14u);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(maxName, 5u);
}

TEST_F(RegistryTest, RefusedKeysAnswerAccessDenied) {
  const char* plugins = "Software\\Nektra\\OEAPI\\Plugins";
  winsim::control::RefuseRegistryKey(HKEY_LOCAL_MACHINE, plugins, RegistryRefusal::Create);
  HKEY key = nullptr;
  EXPECT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, plugins, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_ACCESS_DENIED);
  // A refusal covers the keys below the refused one too, and its path is matched without regard to
  // case.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\nektra\\oeapi\\plugins\\Below", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  // Nothing of the refused path was created, and the same path under another root is unaffected.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nektra", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  HKEY user = Create(HKEY_CURRENT_USER, plugins);

  winsim::control::RefuseRegistryKey(HKEY_CURRENT_USER, plugins, RegistryRefusal::Write);
  // Opening with full rights still succeeds under a Write refusal; the refusal shows at the change
  // itself. It also reaches the handle user, which was opened before the refusal was set.
  HKEY opened = Open(HKEY_CURRENT_USER, plugins, KEY_ALL_ACCESS);
  EXPECT_EQ(RegSetValueExA(user, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(opened, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, plugins), ERROR_ACCESS_DENIED);

  // Set on a parent, yet it stops the opening of the key two levels further down.
  winsim::control::RefuseRegistryKey(HKEY_CURRENT_USER, "Software\\Nektra", RegistryRefusal::Open);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, plugins, 0, KEY_READ, &key), ERROR_ACCESS_DENIED);

  // Lifting the refusals restores normal service.
  winsim::control::RefuseRegistryKey(HKEY_CURRENT_USER, plugins, RegistryRefusal::None);
  // Works through the old handle: lifting the refusal on this key is enough, although its parent
  // still refuses to be opened.
  EXPECT_EQ(RegSetValueExA(user, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
  winsim::control::Reset();
  EXPECT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, plugins, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  // This handle was not made by the fixture's Create, so the test closes it itself.
  RegCloseKey(key);
}

TEST_F(RegistryTest, TextFormRoundTrips) {
  // The text is already in the exact form the dump has, with parents before children, a section
  // for each key and a blank line after it. Only then can the import and dump be compared with it
  // byte for byte.
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_CLASSES_ROOT\\CLSID]\n"
      "\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{82856651-DD6C-4B34-87DF-35143F8ACD67}]\n"
      "@=\"QuillpostOEClass Object\"\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software]\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Esc]\n"
      "\"Quote \\\"and\\\\ slash\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\n"
      "\"Caf\xC3\xA9\"=\"\xE2\x82\xAC\"\n"
      "\"Bin\"=hex:00,01,fe,ff\n"
      "\"Expand\"=hex(2):25,00,54,00,00,00\n"
      "\"Count\"=dword:ffffffff\n"
      "\n";
  ASSERT_EQ(winsim::control::ImportRegistryText(text), std::nullopt);
  EXPECT_EQ(winsim::control::DumpRegistry(), text);
  HKEY key = Open(HKEY_CURRENT_USER, "Software\\Esc", KEY_READ);
  EXPECT_EQ(GetString(key, "Quote \"and\\ slash"), "C:\\Program Files\\\"x\"");
  // The text form holds UTF-8 while the ANSI calls speak Windows-1252: the two bytes C3 A9 answer
  // to the one byte E9, and E2 82 AC comes back as 80.
  EXPECT_EQ(GetString(key, "Caf\xE9"), "\x80");

  // Long hex data is wrapped with a trailing backslash and read back whole.
  HKEY wide = Create(HKEY_LOCAL_MACHINE, "Software\\Wide");
  // A hundred bytes take about three characters each in the hex form, enough to force line breaks.
  std::vector<BYTE> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
  ASSERT_EQ(RegSetValueExA(wide, "Blob", 0, REG_BINARY, bytes.data(), 100), ERROR_SUCCESS);
  std::string dump = winsim::control::DumpRegistry();
  EXPECT_NE(dump.find(",\\\n  "), std::string::npos);
  // Emptied first, so that the data read back can only come from the imported text. The key is
  // then opened again, since its old handle belongs to a key that was cleared away.
  winsim::control::ClearRegistry();
  ASSERT_EQ(winsim::control::ImportRegistryText(dump), std::nullopt);
  // Larger than the stored data, so the size of 100 has to come from the call and not from the
  // buffer.
  std::vector<BYTE> back(128);
  DWORD size = static_cast<DWORD>(back.size());
  HKEY reopened = Open(HKEY_LOCAL_MACHINE, "Software\\Wide", KEY_READ);
  ASSERT_EQ(RegQueryValueExA(reopened, "Blob", nullptr, nullptr, back.data(), &size), ERROR_SUCCESS);
  back.resize(size);
  EXPECT_EQ(back, bytes);
}

TEST_F(RegistryTest, MalformedTextsAreRejectedWithTheLine) {
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"REGEDIT4\n", "line 1: expected \"Windows Registry Editor Version 5.00\""},
      {header + "\"a\"=\"b\"\n", "line 3: value outside a [key] section"},
      {header + "[HKEY_NOWHERE\\X]\n", "line 3: unknown root key 'HKEY_NOWHERE'"},
      {header + "[HKEY_CURRENT_USER\\X]\n\"n\"=dword:xyz\n", "line 4: malformed dword data"},
      {header + "[HKEY_CURRENT_USER\\X]\n\"n\"=\"open\n", "line 4: malformed string data"},
      {header + "[HKEY_CURRENT_USER\\X]\n\"n=\"x\"\n", "line 4: expected '=' after the value name"},
      {header + "[HKEY_CURRENT_USER\\X]\n\"n\"=hex:1,zz\n", "line 4: malformed hex data"},
      {header + "[HKEY_CURRENT_USER\\X\n", "line 3: missing ']' at the end of the key line"},
      {header + "[HKEY_CURRENT_USER\\X]\nstray\n", "line 4: unrecognised line 'stray'"},
  };
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kept");
  SetString(key, "v", "kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(winsim::control::ImportRegistryText(c.text), c.error);
    // A refused import must leave the registry that was there before, also when good lines stand
    // before the bad one.
    EXPECT_EQ(GetString(key, "v"), "kept");
  }
}

// ---- the backing file ----

class RegistryFileTest : public RegistryTest {
 protected:
  // The folder's name holds the process id and the test's name, so tests running side by side do
  // not share it, and leftovers of an earlier run are removed. The file itself is not made or
  // selected here; each test does that when it needs it.
  void SetUp() override {
    RegistryTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("winsim-registry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "registry.reg").string();
  }
  void TearDown() override {
    // The base closes the keys and resets the emulation first, while the folder its file lies in
    // still exists.
    RegistryTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  // Returns the file byte for byte. A file that cannot be opened reads as an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string file_;
};

// Widens character by character, which is right for ASCII alone.
std::u16string Wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// The values of a key in enumeration order, as "name=data" for DWORD data.
std::vector<std::string> DwordValues(HKEY key) {
  // Stops at the first error of any kind. A name of 64 characters or more, or data wider than four
  // bytes, would thus cut the list short, so callers check its length as well as its contents.
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    char16_t name[64];
    DWORD chars = 64, type = 0, data = 0, size = sizeof data;
    if (RegEnumValueW(key, i, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
        ERROR_SUCCESS)
      break;
    values.push_back(std::string(name, name + chars) + "=" + std::to_string(data));
  }
  return values;
}

// What a shell command prints; its exit code in *exitCode (-1 when it did not exit).
std::string Output(const std::string& command, int* exitCode = nullptr) {
  // Only standard output comes through the pipe; a command whose error text matters has to
  // redirect it. If the pipe cannot be opened, *exitCode is left as the caller set it.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string output;
  char chunk[4096];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  int status = ::pclose(pipe);
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST_F(RegistryFileTest, ChangesAreWrittenAtOnceAndChangesOnDiskAreReadAgain) {
  winsim::control::SetRegistryFile(file_);
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  SetString(key, "First", "1");
  // The file is complete as soon as the call returns, and the parent key Software has a section of
  // its own although only its child was asked for.
  EXPECT_EQ(Read(file_),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Shared]\n\"First\"=\"1\"\n\n");
  // Another writer replaces the file; the next call sees its contents, and open handles stay valid.
  std::string other =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Shared]\n\"Second\"=\"2\"\n";
  std::ofstream(file_ + ".new") << other;
  // Renaming puts the new contents in place in one step, so no reader can meet a half-written
  // file.
  std::filesystem::rename(file_ + ".new", file_);
  EXPECT_EQ(GetString(key, "Second"), "2");
  // The new contents replace what was in memory instead of being merged with it: the value written
  // earlier is gone, while the handle still finds its key.
  EXPECT_EQ(RegQueryValueExA(key, "First", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  SetString(key, "Third", "3");
  EXPECT_NE(Read(file_).find("\"Second\"=\"2\"\n\"Third\"=\"3\"\n"), std::string::npos);
  // A temporary file named after this process must not stay behind.
  EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp." + std::to_string(::getpid())));
}

// Registry files no program may use; the deep key is far beyond the stack's reach if anything recursed over
// it.
struct MalformedFile {
  const char* what;
  std::string body;   // after the header line and a blank line
  std::string error;  // what the refusal says after the file's name
};
std::vector<MalformedFile> MalformedFiles() {
  std::string deep = "[HKEY_CURRENT_USER";
  for (int i = 0; i < 30000; ++i) deep += "\\k";
  return {
      {"bad data", "[HKEY_CURRENT_USER\\X]\n\"a\"=what\n", "line 4: unrecognised value data 'what'"},
      {"30,000 levels", "[HKEY_CURRENT_USER\\Ok]\n\n" + deep + "]\n", "line 5: key nested too deep"},
      {"a long name", "[HKEY_CURRENT_USER\\" + std::string(256, 'n') + "]\n",
       "line 3: key name longer than 255 characters"},
  };
}

// Every call on such a file answers ERROR_BADDB; the file is left byte for byte and nothing is written
// beside it, until the user mends it.
TEST_F(RegistryFileTest, MalformedFileIsRefusedAndLeftUntouched) {
  for (const auto& c : MalformedFiles()) {
    SCOPED_TRACE(c.what);
    const std::string text = "Windows Registry Editor Version 5.00\n\n" + c.body;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
    // Named again in each round, so that the new contents are read and the last round's error does
    // not stand for them.
    winsim::control::SetRegistryFile(file_);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "X", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BADDB);
    // Writes to the root itself, which needs no opened key, so the refusal cannot come from a
    // missing handle.
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_BADDB);
    EXPECT_EQ(key, nullptr);
    auto error = winsim::control::RegistryLoadError();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("registry file '" + file_ + "', " + c.error), std::string::npos) << *error;
    // An import is refused as well, with the load error and not with a complaint about its own
    // text, which is well formed.
    EXPECT_EQ(winsim::control::ImportRegistryText("Windows Registry Editor Version 5.00\n"), error);
    EXPECT_EQ(Read(file_), text);
    // One entry in the folder is the registry file itself. Any lock, backup or temporary file
    // would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
  }
  // Mended by the user, the file is read again at the next call.
  std::ofstream(file_, std::ios::binary | std::ios::trunc)
      << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"b\"\n";
  // No call names the file again: the next registry call notices that it has changed and loads it.
  HKEY key = Open(HKEY_CURRENT_USER, "X", KEY_READ);
  EXPECT_EQ(GetString(key, "a"), "b");
  EXPECT_EQ(winsim::control::RegistryLoadError(), std::nullopt);
}

// The tools and the host refuse such a file with exit 2, naming it and the line, and leave it as it was.
TEST_F(RegistryFileTest, ProgramsRefuseAMalformedFile) {
  const char* bin = std::getenv("QP_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of the tools";
  const struct {
    const char* program;
    std::string arguments;
  } programs[] = {
      {"regsvr32", "/s missing.so"},
      {"reg", "add HKCU\\Software\\Y /v n /d x /f"},
      {"reg", "query HKCU\\X"},
      {"oehost", "--registry '" + file_ + "'"},
  };
  for (const auto& f : MalformedFiles()) {
    const std::string text = "Windows Registry Editor Version 5.00\n\n" + f.body;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
    for (const auto& p : programs) {
      SCOPED_TRACE(std::string(f.what) + ": " + p.program + " " + p.arguments);
      // The order of the redirections matters. Errors are first sent to the pipe and then normal
      // output is thrown away; the other way round both would be lost.
      std::string command = "WINSIM_REGISTRY='" + file_ + "' '" + bin + "/" + p.program + "' " + p.arguments +
                            " 2>&1 >/dev/null";
      int exitCode = 0;
      std::string errors = Output(command, &exitCode);
      EXPECT_EQ(exitCode, 2);
      EXPECT_NE(errors.find("registry file '" + file_ + "', " + f.error), std::string::npos) << errors;
      // In a build with sanitizers a memory or arithmetic error would print one of these words,
      // which the exit code and the expected message alone need not reveal.
      EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
      EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
      EXPECT_EQ(Read(file_), text);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    }
  }
}

TEST_F(RegistryFileTest, EnvironmentNamesTheFileAndWriteFailuresAreReported) {
  ::setenv("WINSIM_REGISTRY", file_.c_str(), 1);
  // Reset is what reads the variable. It is unset right after, so that the Reset in TearDown does
  // not pick up this file again.
  winsim::control::Reset();
  ::unsetenv("WINSIM_REGISTRY");
  EXPECT_EQ(winsim::control::RegistryFile(), file_);
  Create(HKEY_CLASSES_ROOT, "QuillpostOE.QuillpostOEClass");
  EXPECT_NE(Read(file_).find("[HKEY_CLASSES_ROOT\\QuillpostOE.QuillpostOEClass]"), std::string::npos);

  // The folder does not exist, so writing fails for every user, which taking away permissions
  // would not ensure.
  std::string unwritable = (dir_ / "missing" / "registry.reg").string();
  winsim::control::SetRegistryFile(unwritable);
  HKEY key = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_CANTWRITE);
  std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("cannot write the registry file '" + unwritable + "'"), std::string::npos) << error;
  EXPECT_EQ(key, nullptr);
  // The failed write was undone in memory too: the key does not exist afterwards, so the registry
  // does not run ahead of its file.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// A writer killed (SIGKILL) right after a write returned has lost nothing it was told was done: another
// process finds every value, in order, in a file regedit reads the same way. Killed amid a run of writes, it
// leaves every acknowledged value and then an unbroken run of the next ones.
TEST_F(RegistryFileTest, AWriterKilledAfterAWriteReturnedLosesNothing) {
  const char* bin = std::getenv("QP_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of the reg tool";
  constexpr int kValues = 10000;
  const struct {
    const char* what;
    int killAfter;
  } cases[] = {{"after the last write", kValues}, {"amid the writes", 4321}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second case must start without the values of the first.
    std::filesystem::remove(file_);
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    // The child is the writer and the parent the judge. The parent waits on the pipe, kills the
    // child once it has acknowledged a value, and then reads what is on disk. The child leaves by
    // _exit, so it does not run the exit handlers or flush the buffers it copied from the parent.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(acks[0]);
      winsim::control::SetRegistryFile(file_);
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Many", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        ::_exit(3);
      for (int i = 0; i < kValues; ++i) {
        DWORD data = static_cast<DWORD>(i);
        if (RegSetValueExW(key, Wide("Value " + std::to_string(i)).c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&data), sizeof data) != ERROR_SUCCESS)
          ::_exit(4);
        // Sent once, after the write of that value has returned: with 4321 it follows "Value
        // 4320". The exit codes 3, 4 and 5 tell which step failed.
        if (i + 1 == c.killAfter && ::write(acks[1], &data, sizeof data) != sizeof data) ::_exit(5);
      }
      // The child never ends by itself after its last write, so whatever is on disk got there
      // without an orderly exit.
      for (;;) ::pause();
    }
    ::close(acks[1]);
    DWORD acknowledged = 0;
    // Blocks until the child reports. The parent has closed its own writing end, so a child that
    // gives up early ends the pipe, and the read returns 0 instead of waiting for good.
    ASSERT_EQ(::read(acks[0], &acknowledged, sizeof acknowledged), static_cast<ssize_t>(sizeof acknowledged));
    ::kill(child, SIGKILL);
    ::close(acks[0]);
    int status = 0;
    // Once the child has been collected it can write no more, and the file holds still for the
    // checks below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

    winsim::control::SetRegistryFile(file_);
    ASSERT_EQ(winsim::control::RegistryLoadError(), std::nullopt);
    std::vector<std::string> values = DwordValues(Open(HKEY_CURRENT_USER, "Software\\Many", KEY_READ));
    // More values than acknowledged are allowed, since the child goes on writing until the signal
    // arrives. Each must still stand at its own place, which rules out gaps and torn entries.
    ASSERT_GE(values.size(), static_cast<size_t>(c.killAfter));
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(values[i], "Value " + std::to_string(i) + "=" + std::to_string(i));
    if (c.killAfter == kValues) {
      std::string listed =
          Output("WINSIM_REGISTRY='" + file_ + "' '" + bin + "/reg' query 'HKCU\\Software\\Many'");
      size_t rows = 0;
      // Counts the type column, which stands once in each row of the tool's output. The last
      // value, 9999, is 0x270f in hex.
      for (size_t at = 0; (at = listed.find("    REG_DWORD    ", at)) != std::string::npos; ++at) ++rows;
      EXPECT_EQ(rows, static_cast<size_t>(kValues));
      EXPECT_NE(listed.find("    Value 9999    REG_DWORD    0x270f\n"), std::string::npos);
    }
    // Read as regedit reads it, the file holds the same registry.
    std::string dump = winsim::control::DumpRegistry();
    winsim::control::SetRegistryFile("");
    // Reads the plain text into a registry without a file, so the comparison does not lean on the
    // loader that has just read the file.
    ASSERT_EQ(winsim::control::ImportRegistryText(Read(file_)), std::nullopt);
    EXPECT_EQ(winsim::control::DumpRegistry(), dump);
  }
}

// Processes take turns on a file past the size at which changes are appended: each reads what the others
// added, and concurrent writers lose nothing.
TEST_F(RegistryFileTest, ProcessesTakingTurnsOnALargeFileSeeEveryChange) {
  const char* bin = std::getenv("QP_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of the reg tool";
  winsim::control::SetRegistryFile(file_);
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Turns");
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    DWORD data = static_cast<DWORD>(i);
    ASSERT_EQ(RegSetValueExA(key, ("Mine " + std::to_string(i)).c_str(), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&data), sizeof data),
              ERROR_SUCCESS);
    expected.push_back("Mine " + std::to_string(i) + "=" + std::to_string(i));
  }
  // Makes sure the thousand values have brought the file to the size this test is about; with a
  // small file it would prove less.
  ASSERT_GT(std::filesystem::file_size(file_), 4u * 1024);
  // Builds one shell command that starts eight tools in the background and waits for them all. The
  // shell's wait succeeds whatever they return, so their success is judged by the values found
  // afterwards.
  std::string writers = "(";
  for (int i = 0; i < 8; ++i)
    writers += "WINSIM_REGISTRY='" + file_ + "' '" + bin + "/reg' add 'HKCU\\Software\\Turns' /v 'Theirs " +
               std::to_string(i) + "' /t REG_DWORD /d " + std::to_string(i) + " /f >/dev/null & ";
  ASSERT_EQ(std::system((writers + "wait)").c_str()), 0);
  std::vector<std::string> values = DwordValues(key);
  // A thousand of this process and eight of the others. A writer that had worked from an old copy
  // of the file would have wiped out someone's value.
  ASSERT_EQ(values.size(), 1008u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), values.begin()));
  std::vector<std::string> theirs(values.begin() + 1000, values.end());
  // The eight ran at once and their order is open, so only the set is compared. Single digits sort
  // the same as text and as numbers.
  std::sort(theirs.begin(), theirs.end());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(theirs[i], "Theirs " + std::to_string(i) + "=" + std::to_string(i));

  // A value of theirs set again keeps its place; the next process sees every change in order.
  DWORD data = 77;
  ASSERT_EQ(RegSetValueExA(key, "THEIRS 3", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(key, "Mine 0"), ERROR_SUCCESS);
  std::string listed =
      Output("WINSIM_REGISTRY='" + file_ + "' '" + bin + "/reg' query 'HKCU\\Software\\Turns'");
  EXPECT_EQ(listed.find("    Mine 0    "), std::string::npos);
  EXPECT_LT(listed.find("    Mine 999    "), listed.find("    Theirs 3    REG_DWORD    0x4d\n"));
  // The first row must now be "Mine 1". Four spaces and the six characters of the name make 10, so
  // the first type column starts exactly that far behind it.
  EXPECT_EQ(listed.find("    Mine 1    "), listed.find("    REG_DWORD    ") - 10);
}

// The lock a change holds is on its registry file: another process changing that file waits for it, one
// changing another registry file in the same folder does not.
TEST_F(RegistryFileTest, AChangeLocksItsFileAndNotItsFolder) {
  const char* bin = std::getenv("QP_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of the reg tool";
  const std::string other = (dir_ / "other.reg").string();
  // The time limit turns a tool that waits for a lock it never gets into a failing exit code,
  // instead of a test that hangs.
  auto add = [&](const std::string& file, const char* value) {
    return "WINSIM_REGISTRY='" + file + "' timeout 20 '" + bin + "/reg' add 'HKCU\\Software\\L' /v " + value +
           " /d x /f >/dev/null";
  };
  // Makes the file before it is locked below, and gives the state that the waiting writer must not
  // change.
  ASSERT_EQ(std::system(add(file_, "First").c_str()), 0);
  const std::string before = Read(file_);
  int fd = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);  // not inherited: closing it must release the lock
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // as a writer of this file holds it amid a change
  // Runs while the lock is held. If the lock were on the folder, this would wait until the time
  // limit and fail.
  EXPECT_EQ(std::system(add(other, "Beside").c_str()), 0);
  // Starts the second writer without waiting for it, so that the lock can be released while it
  // runs.
  std::FILE* waiting = ::popen(add(file_, "Second").c_str(), "r");
  ASSERT_NE(waiting, nullptr);
  ::usleep(200 * 1000);
  // The pause before this gives the writer time to reach the lock. An unchanged file shows that it
  // has not gone ahead.
  EXPECT_EQ(Read(file_), before);
  ::close(fd);
  // Waits for the writer and returns its exit status, which is 0 only if it finished within its
  // time limit after the lock was released.
  EXPECT_EQ(::pclose(waiting), 0);
  winsim::control::SetRegistryFile(file_);
  HKEY key = Open(HKEY_CURRENT_USER, "Software\\L", KEY_READ);
  // The late writer must have added to the earlier contents and not replaced them.
  EXPECT_EQ(GetString(key, "First"), "x");
  EXPECT_EQ(GetString(key, "Second"), "x");
}

// A second process, the reg tool, writes and reads the same file as this process.
TEST_F(RegistryFileTest, AnotherProcessSeesWhatThisOneWroteAndTheReverse) {
  const char* bin = std::getenv("QP_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of the reg tool";
  winsim::control::SetRegistryFile(file_);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Nektra\\OEAPI\\Plugins");
  SetString(key, "Quillpost (QuillpostOE.QuillpostOEClass)", "QuillpostOE.QuillpostOEClass");

  std::string command =
      "WINSIM_REGISTRY='" + file_ + "' '" + bin + "/reg' query 'HKLM\\Software\\Nektra\\OEAPI\\Plugins'";
  int exitCode = -1;
  std::string output = Output(command, &exitCode);
  EXPECT_EQ(exitCode, 0);
  // The tool prints the full name of the root although it was asked for by its short form. Each
  // value is a row of name, type and data set off by four spaces, with a blank line before and
  // after the key.
  EXPECT_EQ(output,
            "\nHKEY_LOCAL_MACHINE\\Software\\Nektra\\OEAPI\\Plugins\n"
            "    Quillpost (QuillpostOE.QuillpostOEClass)    REG_SZ    QuillpostOE.QuillpostOEClass\n\n");

  command = "WINSIM_REGISTRY='" + file_ + "' '" + bin +
            "/reg' add 'HKLM\\Software\\Nektra\\OEAPI\\Plugins' /v Other /t REG_DWORD /d 0x2a /f >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  DWORD value = 0, size = sizeof value;
  // The handle was opened before the other process wrote. It sees the new value without being
  // opened again, because each call checks the file first.
  EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 42u);
}

}  // namespace
