// Dialog windows on the emulated desktop: recorded and answered like message boxes when first activated;
// the system button class reporting clicks; ShellExecute recorded.
#include <winapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winsim/control.h"

namespace {

// Global because a window procedure cannot capture state. Reset knows nothing of this list, so
// SetUp clears it separately.
std::vector<std::pair<UINT, WPARAM>> commands;

// WM_COMMAND is noted with its wParam, which packs the control id in the low word and the
// notification code in the high word.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) commands.emplace_back(message, wParam);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class DialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    commands.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = "TestDialog";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { winsim::control::Reset(); }

  // The window is returned hidden, so a test can prepare answers before showing it. The text
  // nested in an untitled panel shows whether text is gathered below the direct children. For a
  // child window the menu argument carries the control id, here IDOK.
  static HWND Make(DWORD exStyle) {
    HWND w = CreateWindowExA(exStyle, "TestDialog", "Caption", WS_POPUP | WS_CAPTION, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    CreateWindowExA(0, "Static", "First", WS_CHILD, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
    HWND panel = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "Static", "Inner", WS_CHILD, 0, 0, 10, 10, panel, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "Button", "OK", WS_CHILD, 0, 0, 10, 10, w, reinterpret_cast<HMENU>(IDOK), nullptr,
                    nullptr);
    return w;
  }
};

TEST_F(DialogWindowTest, ADialogIsRecordedAndAnsweredOnceEachTimeItIsShown) {
  HWND dialog = Make(WS_EX_DLGMODALFRAME);
  // The answer must be queued before the window is shown, because showing activates it and that is
  // when it is recorded and answered.
  winsim::control::QueueMessageBoxAnswer(IDCANCEL);
  ShowWindow(dialog, SW_SHOW);
  auto boxes = winsim::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].dialog, dialog);
  EXPECT_EQ(boxes[0].caption, "Caption");
  // Texts are joined in tree order: "First", then the panel, which adds no entry of its own, its
  // child "Inner", and last the button's "OK".
  EXPECT_EQ(boxes[0].text, "First | Inner | OK");
  EXPECT_EQ(boxes[0].answer, IDCANCEL);
  // The answer reaches the dialog as a WM_COMMAND through the message queue, so it is not seen
  // until the queue is pumped.
  winsim::control::PumpMessages();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].second, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  // Activated again while shown: not asked again; shown again: asked again.
  SetActiveWindow(nullptr);
  SetActiveWindow(dialog);
  EXPECT_EQ(winsim::control::MessageBoxes().size(), 1u);
  ShowWindow(dialog, SW_HIDE);
  ShowWindow(dialog, SW_SHOW);
  EXPECT_EQ(winsim::control::MessageBoxes().size(), 2u);
}

TEST_F(DialogWindowTest, OtherWindowsAreNoDialogs) {
  // Same window without WS_EX_DLGMODALFRAME: that style alone makes the difference between the two
  // tests.
  ShowWindow(Make(0), SW_SHOW);
  EXPECT_TRUE(winsim::control::MessageBoxes().empty());
}

TEST_F(DialogWindowTest, AButtonReportsItsClickToItsParentWhileEnabled) {
  HWND dialog = Make(0);
  HWND ok = GetDlgItem(dialog, IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(GetDlgCtrlID(ok), IDOK);
  EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
  // SendMessageA returns after the click is handled, so no pumping is needed. The second click
  // meets a disabled button, which leaves one command in the list.
  SendMessageA(ok, BM_CLICK, 0, 0);
  EnableWindow(ok, FALSE);
  SendMessageA(ok, BM_CLICK, 0, 0);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].second, MAKEWPARAM(IDOK, BN_CLICKED));
}

TEST_F(DialogWindowTest, ShellExecuteIsRecordedNeverRun) {
  HWND owner = Make(0);
  // ShellExecuteA signals success by a value above 32, and smaller values are error codes.
  EXPECT_GT(reinterpret_cast<INT_PTR>(
                ShellExecuteA(owner, "open", "https://example.com/", nullptr, nullptr, SW_RESTORE)),
            32);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", "", nullptr, nullptr, SW_SHOW)),
            SE_ERR_FNF);
  const auto runs = winsim::control::ShellExecutions();
  // Two calls were made but one record is expected: the call that failed with SE_ERR_FNF leaves
  // none.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].owner, owner);
  EXPECT_EQ(runs[0].verb, "open");
  EXPECT_EQ(runs[0].file, "https://example.com/");
  EXPECT_EQ(runs[0].show, SW_RESTORE);
}

}  // namespace
