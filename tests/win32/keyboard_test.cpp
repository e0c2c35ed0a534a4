// Tests of emulated keyboard input: key messages and their flags, WH_KEYBOARD hooks, and key state.
#include <gtest/gtest.h>

#include <vector>

#include <winapi.h>
#include "winsim/control.h"

namespace {

namespace ctl = winsim::control;
using ctl::VK_F;
using ctl::VK_S;

// One call of the keyboard hook with the key state as it was during that call. The state is copied
// because it changes as soon as the message has been taken.
struct KeyCall {
  int code;
  WPARAM vk;
  DWORD flags;
  bool ctrl;   // GetKeyState(VK_CONTROL) while the hook ran
  bool lctrl;  // GetKeyState(VK_LCONTROL)
};
std::vector<KeyCall> hookCalls;
LRESULT swallowResult = 0;  // what KeyboardHook returns for a first press of S with Ctrl
HHOOK keyboardHook = nullptr;

// Tests the lowest bit of the high-order byte, not the usual 0x8000. It works because the
// emulation sets the whole byte for a key that is down, which a test below checks with 0xFF00.
bool IsDown(int vk) {
  return (GetKeyState(vk) & 0x100) != 0;
}

// Negative codes are handed on without being recorded. Only an HC_ACTION call can swallow a key,
// so a peek that leaves the message in the queue is recorded but changes nothing.
LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(keyboardHook, code, wParam, lParam);
  auto flags = static_cast<DWORD>(lParam);
  hookCalls.push_back({code, wParam, flags, IsDown(VK_CONTROL), IsDown(VK_LCONTROL)});
  // Bit 30 says the key was down before and bit 31 that it is being released. With both clear this
  // is neither an auto-repeat nor a release.
  bool firstPress = !(flags & (1u << 30)) && !(flags & (1u << 31));
  if (code == HC_ACTION && wParam == VK_S && firstPress && IsDown(VK_CONTROL) && swallowResult)
    return swallowResult;
  return CallNextHookEx(keyboardHook, code, wParam, lParam);
}

struct Received {
  UINT message;
  WPARAM wParam;
  DWORD lParam;
};
std::vector<Received> received;

// The range from WM_KEYFIRST to WM_KEYLAST takes in the character and system key messages as well.
// Both windows share this procedure, so received does not tell which of them got a message.
LRESULT CALLBACK KeyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg >= WM_KEYFIRST && msg <= WM_KEYLAST))
    received.push_back({msg, wParam, static_cast<DWORD>(lParam)});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl::Reset();
    hookCalls.clear();
    received.clear();
    swallowResult = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = KeyProc;
    wc.lpszClassName = "QpKeys";
    ASSERT_NE(RegisterClassA(&wc), 0);
    main_ = CreateWindowExA(0, "QpKeys", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
    list_ = CreateWindowExA(0, "QpKeys", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main_, nullptr, nullptr,
                            nullptr);
    ASSERT_TRUE(main_ && list_);
    // The child has the focus, so key messages are expected at list_ and not at the top-level
    // window.
    SetFocus(list_);
  }
  void TearDown() override { ctl::Reset(); }

  // A failed assertion here only leaves this helper; the test marks the failure and runs on.
  static void InstallHook() {
    keyboardHook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(keyboardHook, nullptr);
  }

  HWND main_ = nullptr;
  HWND list_ = nullptr;
};

constexpr DWORD kPrevious = 1u << 30;
constexpr DWORD kTransition = 1u << 31;

TEST_F(KeyboardTest, HookSeesPressesRepeatsAndReleasesWithTheirFlagsAndCtrlDownForS) {
  InstallHook();
  // Two repeats between press and release give four messages for S, and Ctrl around them adds two,
  // hence six hook calls.
  ctl::HoldKey(VK_S, 2, {VK_LCONTROL});
  ctl::PumpMessages();

  // The low word is the repeat count of 1 and the next byte the scan code, so 0x001F0001 is one
  // press of scan code 0x1F. The hook runs before the key state changes: Ctrl still reads as up at
  // its own press and as down at its own release.
  struct Row {
    WPARAM vk;
    DWORD flags;
    bool ctrl;
  } expected[] = {
      {VK_CONTROL, 0x001D0001, false},                           // Ctrl pressed: state still up
      {VK_S, 0x001F0001, true},                                  // first press of S
      {VK_S, 0x001F0001 | kPrevious, true},                      // auto-repeat
      {VK_S, 0x001F0001 | kPrevious, true},                      // auto-repeat
      {VK_S, 0x001F0001 | kPrevious | kTransition, true},        // release
      {VK_CONTROL, 0x001D0001 | kPrevious | kTransition, true},  // Ctrl released
  };
  ASSERT_EQ(hookCalls.size(), std::size(expected));
  for (size_t i = 0; i < hookCalls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hookCalls[i].code, HC_ACTION);
    EXPECT_EQ(hookCalls[i].vk, expected[i].vk);
    EXPECT_EQ(hookCalls[i].flags, expected[i].flags);
    EXPECT_EQ(hookCalls[i].ctrl, expected[i].ctrl);
    EXPECT_EQ(hookCalls[i].lctrl, expected[i].ctrl);
  }
  int firstPressesWithCtrl = 0;
  for (const auto& c : hookCalls)
    if (c.vk == VK_S && c.ctrl && !(c.flags & (kPrevious | kTransition))) ++firstPressesWithCtrl;
  EXPECT_EQ(firstPressesWithCtrl, 1);
  EXPECT_FALSE(IsDown(VK_CONTROL));
}

TEST_F(KeyboardTest, ANonZeroHookResultKeepsTheKeyFromTheFocusedWindow) {
  InstallHook();
  swallowResult = 1;
  // Only the press is swallowed, and with it the WM_CHAR that would have been made from it. The
  // release has bit 31 set, so the hook lets it through.
  ctl::PressKey(VK_S, {VK_LCONTROL});
  ctl::PumpMessages();

  for (const auto& r : received) {
    SCOPED_TRACE(r.message);
    EXPECT_FALSE(r.message == WM_KEYDOWN && r.wParam == VK_S);
    EXPECT_NE(r.message, static_cast<UINT>(WM_CHAR));
  }
  ASSERT_EQ(received.size(), 3u);  // Ctrl down, S up, Ctrl up
  EXPECT_EQ(received[1].message, static_cast<UINT>(WM_KEYUP));

  received.clear();
  swallowResult = 0;  // a hook that hands on lets the key through
  ctl::PressKey(VK_S, {VK_LCONTROL});
  ctl::PumpMessages();
  ASSERT_EQ(received.size(), 5u);  // Ctrl down, S down, WM_CHAR 0x13, S up, Ctrl up
  EXPECT_EQ(received[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(received[2].message, static_cast<UINT>(WM_CHAR));
  // Ctrl keeps the low five bits of the letter: 'S' is 0x53, which leaves 0x13.
  EXPECT_EQ(received[2].wParam, 0x13u);  // Ctrl+S
}

TEST_F(KeyboardTest, KeyMessagesCarryTheDocumentedFlags) {
  // In the expected lParam, bit 24 marks an extended key and bit 29 the context of Alt. So
  // 0x011D0001 is scan code 0x1D with the extended bit, and 0x20210001 is scan code 0x21 with Alt
  // down.
  struct Row {
    const char* what;
    UINT vk;
    std::initializer_list<UINT> modifiers;
    UINT message;  // the key's press
    WPARAM wParam;
    DWORD lParam;
  } rows[] = {
      {"plain S", VK_S, {}, WM_KEYDOWN, VK_S, 0x001F0001},
      {"Shift+S", VK_S, {VK_LSHIFT}, WM_KEYDOWN, VK_S, 0x001F0001},
      {"Alt+F is a system key with the context bit", VK_F, {VK_LMENU}, WM_SYSKEYDOWN, VK_F, 0x20210001},
      {"Ctrl+Alt+F is not", VK_F, {VK_LCONTROL, VK_LMENU}, WM_KEYDOWN, VK_F, 0x00210001},
      {"right Ctrl is extended", VK_RCONTROL, {}, WM_KEYDOWN, VK_CONTROL, 0x011D0001},
      {"right Shift", VK_RSHIFT, {}, WM_KEYDOWN, VK_SHIFT, 0x00360001},
      {"arrow keys are extended", VK_DOWN, {}, WM_KEYDOWN, VK_DOWN, 0x01500001},
      {"F10 is a system key", VK_F10, {}, WM_SYSKEYDOWN, VK_F10, 0x00440001},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    received.clear();
    ctl::PressKey(r.vk, r.modifiers);
    ctl::PumpMessages();
    const Received* press = nullptr;
    // Takes the first press carrying the expected key, which passes over the presses of the
    // modifiers that come before it.
    for (const auto& m : received)
      if (m.wParam == r.wParam && (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)) {
        press = &m;
        break;
      }
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->message, r.message);
    EXPECT_EQ(press->lParam, r.lParam);
  }
  received.clear();
  ctl::PressKey(VK_S, {VK_LSHIFT});
  ctl::PumpMessages();
  bool upperCase = false;
  // The key message for S is the same with and without Shift; only the character shows the
  // difference.
  for (const auto& m : received) upperCase = upperCase || (m.message == WM_CHAR && m.wParam == 'S');
  EXPECT_TRUE(upperCase);
}

TEST_F(KeyboardTest, KeyStateFollowsTheMessagesAsTheyAreTaken) {
  ctl::KeyDown(VK_RCONTROL);
  EXPECT_TRUE(ctl::IsKeyDown(VK_RCONTROL));
  // The asynchronous state changes when the key is queued, while GetKeyState follows the messages
  // and changes only once the press has been taken.
  EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
  EXPECT_FALSE(IsDown(VK_CONTROL));  // not yet taken from the queue
  ctl::PumpMessages();
  EXPECT_TRUE(IsDown(VK_CONTROL));
  EXPECT_TRUE(IsDown(VK_RCONTROL));
  EXPECT_FALSE(IsDown(VK_LCONTROL));
  EXPECT_EQ(GetKeyState(VK_RCONTROL) & 0xFF00, 0xFF00);  // the whole high-order byte

  // VK_CONTROL stands for both sides, so it stays down while either key is held.
  ctl::KeyDown(VK_LCONTROL);
  ctl::KeyUp(VK_RCONTROL);
  ctl::PumpMessages();
  EXPECT_TRUE(IsDown(VK_CONTROL));  // the left key is still down
  ctl::KeyUp(VK_LCONTROL);
  ctl::PumpMessages();
  EXPECT_FALSE(IsDown(VK_CONTROL));

  // Compares with the state found at the start, so the test does not depend on whether the lock is
  // on.
  int toggle = GetKeyState(VK_CAPITAL) & 1;
  ctl::PressKey(VK_CAPITAL);
  ctl::PumpMessages();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1 - toggle);
}

TEST_F(KeyboardTest, PeekingWithoutRemovingRunsHooksWithNoRemove) {
  InstallHook();
  ctl::KeyDown(VK_S);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.hwnd, list_);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(hookCalls.size(), 2u);
  EXPECT_EQ(hookCalls[0].code, HC_NOREMOVE);
  EXPECT_EQ(hookCalls[1].code, HC_ACTION);
  // Nobody called TranslateMessage, so the press left no WM_CHAR in the queue.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(KeyboardTest, SendInputAndKeybdEventQueueKeysLikeTheControl) {
  INPUT inputs[4] = {};
  for (auto& i : inputs) i.type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = VK_CONTROL;
  inputs[1].ki.wVk = VK_S;
  inputs[2].ki.wVk = VK_S;
  inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
  inputs[3].ki.wVk = VK_CONTROL;
  inputs[3].ki.dwFlags = KEYEVENTF_KEYUP;
  InstallHook();
  EXPECT_EQ(SendInput(4, inputs, sizeof(INPUT)), 4u);
  // The scan code is given as 0, yet the hook sees 0x1C in the flags: it is worked out from the
  // virtual key.
  keybd_event(VK_RETURN, 0, 0, 0);
  keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
  ctl::PumpMessages();
  ASSERT_EQ(hookCalls.size(), 6u);
  EXPECT_EQ(hookCalls[1].vk, static_cast<WPARAM>(VK_S));
  EXPECT_TRUE(hookCalls[1].ctrl);
  EXPECT_EQ(hookCalls[4].vk, static_cast<WPARAM>(VK_RETURN));
  EXPECT_EQ(hookCalls[4].flags, 0x001C0001u);
  // A structure size that is not that of INPUT queues nothing.
  EXPECT_EQ(SendInput(1, inputs, 3), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(KeyboardTest, WithoutFocusKeysGoToTheActiveWindowAsSystemKeys) {
  SetFocus(nullptr);
  ctl::PressKey(VK_S);
  ctl::PumpMessages();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_EQ(received[1].message, static_cast<UINT>(WM_SYSCHAR));
  EXPECT_EQ(received[2].message, static_cast<UINT>(WM_SYSKEYUP));
  // The message is a system one only for want of a focus window. The context bit is what tells it
  // from a real Alt combination.
  EXPECT_EQ(received[0].lParam & (1u << 29), 0u);  // no context bit: Alt is not down
}

}  // namespace
