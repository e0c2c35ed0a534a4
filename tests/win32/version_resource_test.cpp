// Version resources of files: the stamp a build puts in, read through GetFileVersionInfo and VerQueryValue.
#include <winapi.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winsim/control.h"
#include "winsim/version_stamp.h"

namespace {

class VersionResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { winsim::control::Reset(); }
  void TearDown() override { winsim::control::Reset(); }
};

std::string BinDir() {
  const char* dir = std::getenv("QP_BIN_DIR");
  return dir ? dir : ".";
}

TEST_F(VersionResourceTest, TheProcessImageAnswersItsStampedVersion) {
  const std::string image = winsim::control::ProcessImagePath();
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeA(image.c_str(), &handle);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(image.c_str(), handle, size, data.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
  EXPECT_EQ(info->dwFileVersionMS, (3u << 16) | 0u);
  EXPECT_EQ(info->dwFileVersionLS, (12u << 16) | 400u);
  // Only the root block is there.
  EXPECT_FALSE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\FileVersion",
                              reinterpret_cast<LPVOID*>(&info), &length));
}

TEST_F(VersionResourceTest, FilesWithoutAStampOrMissingAnswerNothing) {
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {BinDir() + "/libwinsim.so", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {BinDir() + "/no-such-file.dll", ERROR_FILE_NOT_FOUND},
      {"", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(c.path.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    BYTE buffer[128];
    EXPECT_FALSE(GetFileVersionInfoA(c.path.c_str(), 0, sizeof buffer, buffer));
  }
}

// Big files are read a piece at a time; a stamp is found wherever it lies, across a piece's end too. Where a
// file's stamp was is remembered, never what it said: the same file written again answers its new version.
TEST_F(VersionResourceTest, AStampIsFoundAnywhereInABigFile) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("qp-version-" + std::to_string(std::random_device{}()) + ".dll");
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t kStamp = sizeof(winsim::VersionStamp);
  WORD build = 0;
  for (const std::size_t offset :
       {std::size_t{0}, std::size_t{0}, kMiB - 5, kMiB - kStamp + 1, 3 * kMiB - 30, 3 * kMiB - 30}) {
    SCOPED_TRACE(offset);
    const winsim::VersionStamp stamp = winsim::MakeVersionStamp(1, 2, 3, ++build);
    {
      std::string bytes(offset + kStamp + 100, 'x');
      // A tag without a valid block before it is passed over.
      if (offset >= 20) std::memcpy(bytes.data() + offset - 20, stamp.tag, sizeof stamp.tag);
      std::memcpy(bytes.data() + offset, &stamp, kStamp);
      std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const DWORD size = GetFileVersionInfoSizeA(path.string().c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.string().c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length));
    EXPECT_EQ(info->dwFileVersionMS, (1u << 16) | 2u);
    EXPECT_EQ(info->dwFileVersionLS, (3u << 16) | build);
  }
  // Written without a stamp: nothing, though one was there before.
  std::ofstream(path, std::ios::binary) << std::string(3 * kMiB + 100, 'x');
  EXPECT_EQ(GetFileVersionInfoSizeA(path.string().c_str(), nullptr), 0u);
  std::filesystem::remove(path);
}

}  // namespace
