// winsim's drive C: on a host folder: opening with sharing, reading and writing, kept attributes, the file
// search and the shell's local application data folder.
#include <winapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "winsim/control.h"

namespace {

// The pointer belongs to the string passed in. For a literal that is a temporary, which lives
// until the end of the full expression, so W(u"...") may stand in a call's argument list but its
// result must not be kept in a variable.
const WCHAR* W(const std::u16string& text) {
  return text.c_str();
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    // A random number in the folder's name keeps test processes that run at the same time out of
    // each other's files.
    root_ =
        std::filesystem::temp_directory_path() / ("qp-winsim-fs-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_ / "Data" / "Sub");
    winsim::control::SetFileSystemRoot(root_.string());
    // The mixed case of this name matters: tests ask for report.txt and Report.txt and expect this
    // spelling back from the search and from HostPath.
    std::ofstream(root_ / "Data" / "Report.TXT") << "hello";
    std::ofstream(root_ / "Data" / "b.oeaccount") << "b";
    std::ofstream(root_ / "Data" / "a.oeaccount") << "a";
  }
  void TearDown() override {
    // Each test has to close every file handle it opened, also on a drive it has since taken away,
    // or it fails here.
    EXPECT_EQ(winsim::control::OpenFileCount(), 0u);
    winsim::control::Reset();
    std::filesystem::remove_all(root_);
  }
  // Collects name and attributes of each match in the order the search gives them. FindFirstFileW
  // already fills data with the first match, hence the do loop. A search that cannot start gives
  // an empty list, whatever the reason, so tests of the error codes call the API themselves.
  std::vector<std::pair<std::u16string, DWORD>> Find(const std::u16string& pattern) {
    std::vector<std::pair<std::u16string, DWORD>> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(W(pattern), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.emplace_back(data.cFileName, data.dwFileAttributes);
    while (FindNextFileW(search, &data));
    // Read before FindClose, which may set the last error itself. It tells a search that ran out
    // of matches from one that broke off.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return found;
  }

  std::filesystem::path root_;
};

TEST_F(FileSystemTest, PathsAreMatchedWithoutRegardToCaseAndFilesReadBack) {
  HANDLE file = CreateFileW(W(u"c:\\data\\report.txt"), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 5u);
  char buffer[16] = {};
  DWORD read = 0;
  // Asking for 16 bytes of a 5-byte file succeeds and reports 5. The string is built from that
  // count, not from a terminator.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "hello");
  // Starts at 1 so that the zero below can only come from the refused write.
  DWORD written = 1;
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(winsim::control::HostPath("C:\\DATA\\report.txt"), (root_ / "Data" / "Report.TXT").string());
  EXPECT_EQ(winsim::control::HostPath("D:\\Data"), "");
  // Steps above the root are dropped, so the path stays inside the host folder. The last part
  // names nothing that exists there and is kept as it was asked for.
  EXPECT_EQ(winsim::control::HostPath("C:\\..\\..\\etc"), root_.string() + "/etc");
}

// Sharing is checked both ways: the held share must allow the new access, and the new share must
// allow the access already held. In the fourth row the holder writes and shares reading; the
// second open only reads, which the holder allows, but it does not share writing, so it is
// refused.
TEST_F(FileSystemTest, SharingDecidesWhetherASecondOpenSucceeds) {
  struct Case {
    const char* name;
    DWORD heldAccess, heldShare, access, share;
    bool opens;
  };
  const Case cases[] = {
      {"readers sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {"a reader that shares nothing", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
       false},
      {"a writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"a reader that will not share with the writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ,
       FILE_SHARE_READ, false},
      {"a writer where only reading is shared", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE held =
        CreateFileA("C:\\Data\\a.oeaccount", c.heldAccess, c.heldShare, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The other spelling shows that sharing is tracked for the file, not for the text of the path.
    HANDLE second =
        CreateFileA("C:\\Data\\A.OEACCOUNT", c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    if (second != INVALID_HANDLE_VALUE)
      CloseHandle(second);
    else
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
  }
}

TEST_F(FileSystemTest, OpeningReportsWhatIsMissingOrThere) {
  struct Case {
    const char16_t* path;
    DWORD disposition;
    DWORD error;
  };
  // A missing file in an existing folder and a missing folder give different errors, and
  // CREATE_ALWAYS does not make the folder. CREATE_NEW finds the existing file although its
  // extension is spelled in another case.
  const Case cases[] = {
      {u"C:\\Data\\missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {u"C:\\Nowhere\\file.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"C:\\Data\\Report.txt", CREATE_NEW, ERROR_FILE_EXISTS},
      {u"C:\\Data\\Sub", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {u"E:\\file.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)).c_str());
    EXPECT_EQ(CreateFileW(W(c.path), GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HANDLE made = CreateFileW(W(u"C:\\Data\\Sub\\Новый.txt"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // Two bytes that are not valid UTF-8 must arrive as they are. The host size of 2 also proves
  // that the UTF-16 name became the UTF-8 name on the host.
  EXPECT_TRUE(WriteFile(made, "\xFF\xFE", 2, &written, nullptr));
  EXPECT_EQ(written, 2u);
  CloseHandle(made);
  EXPECT_EQ(std::filesystem::file_size(root_ / "Data" / "Sub" / "Новый.txt"), 2u);
}

TEST_F(FileSystemTest, TheFilePointerMovesFromStartPointerOrEndAndNeverBeforeTheStart) {
  HANDLE file = CreateFileW(W(u"C:\\Data\\Report.txt"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 5u);
  DWORD moved = 0;
  EXPECT_TRUE(WriteFile(file, "!", 1, &moved, nullptr));  // appended
  // The append left six bytes, "hello!", and the pointer at 6, so two back is 4.
  EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_CURRENT), 4u);
  LONG high = -1;  // -3 from the end as a 64-bit distance
  EXPECT_EQ(SetFilePointer(file, -3, &high, FILE_END), 3u);
  EXPECT_EQ(high, 0);
  char buffer[8] = {};
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &moved, nullptr));
  EXPECT_EQ(std::string(buffer, moved), "lo!");
  // The end is at 6, so this would land at -1. The failure is told by the last error, because
  // INVALID_SET_FILE_POINTER could also be the low half of a large position.
  EXPECT_EQ(SetFilePointer(file, -7, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_BEGIN), 1u);
  CloseHandle(file);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileSystemTest, TheSearchListsMatchesInNameOrderWithTheirAttributes) {
  ASSERT_TRUE(
      SetFileAttributesW(W(u"C:\\Data\\b.oeaccount"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // Clearing all attributes reads back as FILE_ATTRIBUTE_NORMAL, not as 0.
  ASSERT_TRUE(SetFileAttributesA("C:\\Data\\Report.txt", 0));
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\Report.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Find(u"C:\\Data\\*.oeaccount"),
            (std::vector<std::pair<std::u16string, DWORD>>{
                {u"a.oeaccount", FILE_ATTRIBUTE_ARCHIVE},
                {u"b.oeaccount", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE}}));
  EXPECT_EQ(Find(u"C:\\Data\\?.OEACCOUNT").size(), 2u);
  // The order ignores case: by character code "Report.TXT" would come before "a.oeaccount". The
  // two dot entries lead, and files with untouched attributes carry the archive bit.
  EXPECT_EQ(Find(u"C:\\Data\\*"), (std::vector<std::pair<std::u16string, DWORD>>{
                                      {u".", FILE_ATTRIBUTE_DIRECTORY},
                                      {u"..", FILE_ATTRIBUTE_DIRECTORY},
                                      {u"a.oeaccount", FILE_ATTRIBUTE_ARCHIVE},
                                      {u"b.oeaccount", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                                      {u"Report.TXT", FILE_ATTRIBUTE_NORMAL},
                                      {u"Sub", FILE_ATTRIBUTE_DIRECTORY}}));
  WIN32_FIND_DATAA data;
  EXPECT_EQ(FindFirstFileA("C:\\Data\\*.none", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("C:\\Missing\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileSystemTest, LocalApplicationDataIsAFolderOnTheDrive) {
  WCHAR path[MAX_PATH] = {};
  // The folder does not exist yet. The wide call still fills in the path and says so with S_FALSE,
  // while the ANSI call below fails; once CSIDL_FLAG_CREATE has made the folder with its parents,
  // both answer S_OK.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_FALSE);
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\User\\AppData\\Local");
  char ansi[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, ansi), E_FAIL);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "Users" / "User" / "AppData" / "Local"));
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, ansi), S_OK);
  EXPECT_EQ(std::string(ansi), "C:\\Users\\User\\AppData\\Local");
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
  EXPECT_TRUE(CreateDirectoryW(W(u"C:\\Users\\User\\AppData\\Local\\Microsoft"), nullptr));
  EXPECT_FALSE(CreateDirectoryW(W(u"C:\\Users\\User\\AppData\\Local\\Microsoft"), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Without a drive there is no file at all.
  winsim::control::SetFileSystemRoot("");
  EXPECT_EQ(CreateFileA("C:\\Data\\a.oeaccount", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

}  // namespace
