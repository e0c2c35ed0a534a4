// winsim's call faults: the program's registry and file calls counted by kind, and the n-th one failing once.
#include <winapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "winsim/control.h"

namespace {

using winsim::control::CallKind;

// One call of a sequence: its name as recorded, and whether it failed with `error`.
struct Step {
  // Compared with the recorded names, so it must be spelled exactly like the API function,
  // including the A ending.
  const char* name;
  // Makes the call and returns whether it failed with the given code. Each step must make exactly
  // one call of its kind, because Sweep compares the number of calls with the number of steps.
  std::function<bool(DWORD error)> failed;
};

class CallFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    // A random number in the name keeps test processes that run side by side out of each other's
    // files.
    root_ = std::filesystem::temp_directory_path() /
            ("qp-winsim-calls-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_);
    // From here on the emulated drive C: is this folder, so data.txt written below is opened by
    // the tests as C:\data.txt.
    winsim::control::SetFileSystemRoot(root_.string());
    std::ofstream(root_ / "data.txt") << "hello";
  }
  void TearDown() override {
    winsim::control::Reset();
    std::filesystem::remove_all(root_);
  }

  // Runs the steps once per position with that one armed to fail (with `armed`, 0 for the default, which
  // is `error`): only it fails, every step is counted and named, and the failure is counted once.
  void Sweep(CallKind kind, const std::vector<Step>& steps, DWORD armed, DWORD error) {
    // n counts from 1, as FailCall does, while i counts from 0; hence the comparison of i + 1 with
    // n below.
    for (std::size_t n = 1; n <= steps.size(); ++n) {
      SCOPED_TRACE("call " + std::to_string(n));
      winsim::control::ClearCallCounts();
      winsim::control::RecordCallNames(true);
      // Read after the counts are cleared and compared as a difference, so earlier rounds do not
      // matter.
      const std::size_t injected = winsim::control::InjectedCallFailures();
      // For four steps and n = 2 the steps must report false, true, false, false: the fault
      // strikes once and the calls after it run normally.
      winsim::control::FailCall(kind, n, armed);
      std::vector<std::string> expectedNames;
      for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(steps[i].failed(error), i + 1 == n);
        // The name is expected for the failing step too, since a call made to fail is still
        // counted and recorded.
        expectedNames.emplace_back(steps[i].name);
      }
      EXPECT_EQ(winsim::control::CallCount(kind), steps.size());
      EXPECT_EQ(winsim::control::CallNames(kind), expectedNames);
      EXPECT_EQ(winsim::control::InjectedCallFailures(), injected + 1);
    }
  }

  std::filesystem::path root_;
};

TEST_F(CallFaultsTest, TheNthRegistryCallFailsWithItsErrorAndTheOthersRun) {
  HKEY key = nullptr;
  // Made before the sweeps, which clear the counts first, so this call does not shift the
  // positions.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  // Compares the result with one code, so a call that fails for another reason counts as not
  // failed.
  auto set = [&](DWORD error) {
    return RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) ==
           static_cast<LONG>(error);
  };
  // In the round where the first step is made to fail, the value may not exist yet. The query then
  // returns a different error, which still gives false here as the sweep expects.
  auto query = [&](DWORD error) {
    DWORD value = 0, size = sizeof value;
    return RegQueryValueExA(key, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
           static_cast<LONG>(error);
  };
  auto open = [&](DWORD error) {
    // Starts as a value that is not null, so the check below can tell that a refused open really
    // cleared it.
    HKEY opened = reinterpret_cast<HKEY>(1);
    const LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &opened);
    // The close is a registry call of its own. That is why open stays out of the steps, where one
    // step must be one call.
    if (rc == ERROR_SUCCESS) RegCloseKey(opened);
    // A refused open hands out no handle.
    return rc == static_cast<LONG>(error) && (rc != ERROR_SUCCESS) == (opened == nullptr);
  };
  auto names = [&](DWORD error) {
    char name[16];
    DWORD chars = sizeof name;
    return RegEnumValueA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) ==
           static_cast<LONG>(error);
  };
  // RegQueryValueExA appears twice, so the fault has to be found by position and not by function
  // name.
  const std::vector<Step> steps = {
      {"RegSetValueExA", set},
      {"RegQueryValueExA", query},
      {"RegEnumValueA", names},
      {"RegQueryValueExA", query},
  };
  Sweep(CallKind::Registry, steps, ERROR_OUTOFMEMORY, ERROR_OUTOFMEMORY);
  // Armed with 0, the fault uses its default error, which is access denied.
  Sweep(CallKind::Registry, steps, 0, ERROR_ACCESS_DENIED);

  // The count starts at the moment of arming: calls from the sweep are already counted, yet the
  // very next one is the first.
  winsim::control::FailCall(CallKind::Registry, 1, ERROR_OUTOFMEMORY);
  EXPECT_TRUE(open(ERROR_OUTOFMEMORY));
  // The same open now succeeds, so the fault was used up by one call.
  EXPECT_TRUE(open(ERROR_SUCCESS));
  // The registry is not written through the file calls.
  EXPECT_EQ(winsim::control::CallCount(CallKind::Files), 0u);

  // A failed close still closes: nothing is left open for the caller to retry.
  const std::size_t keys = winsim::control::OpenRegistryKeyCount();
  winsim::control::FailCall(CallKind::Registry, 1);
  EXPECT_EQ(RegCloseKey(key), ERROR_ACCESS_DENIED);
  // The key is gone although the call reported an error, so closing it again would be wrong.
  EXPECT_EQ(winsim::control::OpenRegistryKeyCount(), keys - 1);
}

TEST_F(CallFaultsTest, TheNthFileCallFailsWithItsLastErrorAndTheOthersRun) {
  // Opened once, outside the sweeps, and shared by all rounds; the write step goes through this
  // handle.
  HANDLE file = CreateFileA("C:\\data.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  auto failedWith = [](bool failed, DWORD error) {
    // Must run before another call can change the last error. A wrong code is reported as its own
    // failure, so the step's result still says just whether the call failed.
    if (failed && GetLastError() != error) ADD_FAILURE() << "last error " << GetLastError();
    return failed;
  };
  int folder = 0;
  const std::vector<Step> steps = {
      {"GetFileAttributesA",
       [&](DWORD e) { return failedWith(GetFileAttributesA("C:\\data.txt") == INVALID_FILE_ATTRIBUTES, e); }},
      {"WriteFile",
       [&](DWORD e) {
         // Starts at 99 so that a failed write is seen to set the count to 0 and not merely to
         // leave it alone.
         DWORD written = 99;
         const BOOL ok = WriteFile(file, "abc", 3, &written, nullptr);
         EXPECT_EQ(written, ok ? 3u : 0u);
         return failedWith(!ok, e);
       }},
      {"CreateDirectoryA",
       [&](DWORD e) {
         // A new name for each call: creating a folder that exists fails, which would look like a
         // fault at the wrong position.
         const std::string name = "C:\\made" + std::to_string(++folder);
         return failedWith(!CreateDirectoryA(name.c_str(), nullptr), e);
       }},
      {"SHGetFolderPathA",
       [&](DWORD e) {
         // Starts with text in it, so the check for an empty path shows that the failing call
         // cleared the buffer.
         char path[MAX_PATH] = "x";
         const HRESULT hr =
             SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
         if (FAILED(hr)) {
           // This function returns an HRESULT, so the expected code is wrapped for it; the plain
           // code is still checked as the last error below.
           EXPECT_EQ(hr, HRESULT_FROM_WIN32(e));
         }
         return failedWith(FAILED(hr) && path[0] == '\0', e);
       }},
      {"FindFirstFileA",
       [&](DWORD e) {
         WIN32_FIND_DATAA data;
         HANDLE search = FindFirstFileA("C:\\*.txt", &data);
         const bool failed = search == INVALID_HANDLE_VALUE;
         if (!failed) {
           // A successful search makes a second file call here, while a failed one makes none.
           EXPECT_TRUE(FindClose(search));
         }
         return failedWith(failed, e);
       }},
  };
  // The search that runs is closed, a call of its own: it is tried apart.
  std::vector<Step> unclosed = steps;
  // Takes the search off the end; its extra close would break the rule of one call per step.
  unclosed.pop_back();
  Sweep(CallKind::Files, unclosed, ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION);
  Sweep(CallKind::Files, unclosed, 0, ERROR_ACCESS_DENIED);

  winsim::control::ClearCallCounts();
  winsim::control::FailCall(CallKind::Files, 1, ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(steps.back().failed(ERROR_SHARING_VIOLATION));
  // The fault was used up by the search before, so this one runs and is closed.
  EXPECT_FALSE(steps.back().failed(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(winsim::control::CallCount(CallKind::Files), 3u);  // the failed search, the search, its close
  EXPECT_EQ(winsim::control::CallCount(CallKind::Registry), 0u);

  // A failed close still closes.
  winsim::control::FailCall(CallKind::Files, 1, ERROR_SHARING_VIOLATION);
  // The call reports failure, yet the open file count drops to 0, so the handle must not be closed
  // again.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(winsim::control::OpenFileCount(), 0u);
}

TEST_F(CallFaultsTest, ResetDisarmsAndClearsTheCounts) {
  const struct {
    // Each row pairs a kind with a call that succeeds unless a fault is still armed.
    CallKind kind;
    std::function<bool()> runs;
  } rows[] = {
      {CallKind::Registry,
       [] {
         HKEY key = nullptr;
         const bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key) == ERROR_SUCCESS;
         if (ok) RegCloseKey(key);
         return ok;
       }},
      {CallKind::Files, [] { return GetFileAttributesA("C:\\data.txt") != INVALID_FILE_ATTRIBUTES; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind == CallKind::Registry ? "registry" : "files");
    // Arms a fault and starts recording, so that Reset has both to undo.
    winsim::control::FailCall(row.kind, 1);
    winsim::control::RecordCallNames(true);
    winsim::control::Reset();
    // Set again because Reset drops the root, and the file row needs data.txt to be found.
    winsim::control::SetFileSystemRoot(root_.string());
    EXPECT_EQ(winsim::control::CallCount(row.kind), 0u);
    EXPECT_TRUE(row.runs());
    // At least one, not exactly one: the registry row makes two calls, an open and a close, and
    // the file row one.
    EXPECT_GE(winsim::control::CallCount(row.kind), 1u);
    EXPECT_TRUE(winsim::control::CallNames(row.kind).empty());  // recording stopped
    EXPECT_EQ(winsim::control::InjectedCallFailures(), 0u);
    // Disarming by n == 0 as well.
    winsim::control::FailCall(row.kind, 1);
    // Arming with 0 replaces the fault set on the line before, so the call below runs.
    winsim::control::FailCall(row.kind, 0);
    EXPECT_TRUE(row.runs());
  }
}

}  // namespace
