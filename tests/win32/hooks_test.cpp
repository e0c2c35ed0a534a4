// Tests of the emulated window hooks: WH_CALLWNDPROCRET after sent messages, chains, installation errors.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <winapi.h>
#include "winsim/control.h"

namespace {

namespace ctl = winsim::control;

// What happened, in order, across window procedures and hooks.
std::vector<std::string> events;

// Gives messages from WM_USER up to WM_APP a result that can be recognised, twice wParam, and logs
// their offset from WM_USER. Everything else takes the default path and leaves no event, so
// creation and activation messages do not disturb the expected lists.
LRESULT CALLBACK DoublingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_USER && msg < WM_APP) {
    events.push_back("proc " + std::to_string(msg - WM_USER));
    return static_cast<LRESULT>(wParam) * 2;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

std::vector<CWPRETSTRUCT> seen;
// Hook procedures are plain functions without a context argument, so the handles they pass to
// CallNextHookEx live here. A test must store the handle in the variable its procedure uses.
HHOOK first = nullptr;
HHOOK second = nullptr;

// Keeps every message in seen but logs only the WM_USER range in events, so one procedure serves
// both the tests of order and the test of activation. It hands on through first and therefore has
// to be installed under that handle.
LRESULT CALLBACK RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    auto* info = reinterpret_cast<CWPRETSTRUCT*>(lParam);
    // Copied, because the structure belongs to the caller and is only good while the hook runs.
    seen.push_back(*info);
    if (info->message >= WM_USER && info->message < WM_APP)
      events.push_back("hook " + std::to_string(info->message - WM_USER));
  }
  return CallNextHookEx(first, code, wParam, lParam);
}

LRESULT CALLBACK FirstHook(int code, WPARAM wParam, LPARAM lParam) {
  events.push_back("first");
  return CallNextHookEx(first, code, wParam, lParam);
}

// Logs on both sides of the call to the next hook, which shows that the older hook runs nested
// inside this one and not after it.
LRESULT CALLBACK SecondHook(int code, WPARAM wParam, LPARAM lParam) {
  events.push_back("second");
  LRESULT next = CallNextHookEx(second, code, wParam, lParam);
  events.push_back("second done");
  return next;
}

LRESULT CALLBACK StoppingHook(int, WPARAM, LPARAM) {
  events.push_back("stopping");
  return 0;  // does not hand on
}

HHOOK selfRemoving = nullptr;
// Removes itself first and then hands on through the handle that is already removed. The next hook
// must still be found from it.
LRESULT CALLBACK SelfRemovingHook(int code, WPARAM wParam, LPARAM lParam) {
  events.push_back("self-removing");
  UnhookWindowsHookEx(selfRemoving);
  return CallNextHookEx(selfRemoving, code, wParam, lParam);
}

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl::Reset();
    events.clear();
    seen.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DoublingProc;
    wc.lpszClassName = "QpDoubling";
    ASSERT_NE(RegisterClassA(&wc), 0);
    window_ =
        CreateWindowExA(0, "QpDoubling", "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { ctl::Reset(); }

  HWND window_ = nullptr;
};

TEST_F(HooksTest, CallWndProcRetSeesEverySentMessageAfterTheProcedureWithItsResult) {
  first = SetWindowsHookExA(WH_CALLWNDPROCRET, RecordingHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(first, nullptr);

  // The procedure turns 21 into 42, and the hook must find that 42 in lResult, which proves that
  // it runs after the procedure.
  EXPECT_EQ(SendMessageA(window_, WM_USER + 1, 21, 77), 42);
  EXPECT_EQ(SendMessageA(window_, WM_USER + 2, 5, 0), 10);
  PostMessageA(window_, WM_USER + 3, 1, 0);  // posted and dispatched: not a sent message
  ctl::PumpMessages();

  // There is a "proc 3" but no "hook 3": the posted message reached the procedure through
  // dispatch, which this kind of hook does not see.
  std::vector<std::string> expected = {"proc 1", "hook 1", "proc 2", "hook 2", "proc 3"};
  EXPECT_EQ(events, expected);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].hwnd, window_);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(seen[0].wParam, 21u);
  EXPECT_EQ(seen[0].lParam, 77);
  EXPECT_EQ(seen[0].lResult, 42);
  EXPECT_EQ(seen[1].lResult, 10);
}

TEST_F(HooksTest, CallWndProcRetSeesActivationMessagesNamingTheOtherWindow) {
  HWND other =
      CreateWindowExA(0, "QpDoubling", "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Done before the hook is installed, so that only the switch from this window to the other one
  // is recorded.
  SetActiveWindow(window_);
  first = SetWindowsHookExA(WH_CALLWNDPROCRET, RecordingHook, nullptr, GetCurrentThreadId());

  SetActiveWindow(other);

  std::vector<CWPRETSTRUCT> activations;
  for (const auto& s : seen)
    if (s.message == WM_ACTIVATE) activations.push_back(s);
  // One switch sends two messages in a fixed order: the window losing activation hears first, then
  // the one gaining it, and lParam names the opposite window each time. The loop above picks them
  // out because the hook may record other messages of the switch too.
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0].hwnd, window_);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(activations[0].lParam), other);
  EXPECT_EQ(activations[1].hwnd, other);
  EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(activations[1].lParam), window_);
}

TEST_F(HooksTest, TheLastInstalledHookRunsFirstAndCallNextHookExChains) {
  first = SetWindowsHookExA(WH_CALLWNDPROCRET, FirstHook, nullptr, GetCurrentThreadId());
  second = SetWindowsHookExA(WH_CALLWNDPROCRET, SecondHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(first && second);

  SendMessageA(window_, WM_USER, 0, 0);
  // Installed last, SecondHook runs first; FirstHook runs inside its call to CallNextHookEx,
  // before "second done".
  std::vector<std::string> expected = {"proc 0", "second", "first", "second done"};
  EXPECT_EQ(events, expected);

  events.clear();
  // This hook is now the newest of three. Because it returns without calling on, neither of the
  // older two runs.
  HHOOK stopping = SetWindowsHookExA(WH_CALLWNDPROCRET, StoppingHook, nullptr, GetCurrentThreadId());
  SendMessageA(window_, WM_USER, 0, 0);
  expected = {"proc 0", "stopping"};
  EXPECT_EQ(events, expected);

  events.clear();
  EXPECT_TRUE(UnhookWindowsHookEx(stopping));
  EXPECT_TRUE(UnhookWindowsHookEx(second));
  SendMessageA(window_, WM_USER, 0, 0);
  expected = {"proc 0", "first"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(ctl::HookCount(WH_CALLWNDPROCRET), 1u);
  EXPECT_EQ(CallNextHookEx(first, HC_ACTION, 0, 0), 0);  // outside a hook: nothing to call
}

TEST_F(HooksTest, AHookMayRemoveItselfWhileItRunsAndTheChainGoesOn) {
  first = SetWindowsHookExA(WH_CALLWNDPROCRET, FirstHook, nullptr, GetCurrentThreadId());
  selfRemoving = SetWindowsHookExA(WH_CALLWNDPROCRET, SelfRemovingHook, nullptr, GetCurrentThreadId());
  SendMessageA(window_, WM_USER, 0, 0);
  SendMessageA(window_, WM_USER, 0, 0);
  // The first message meets both hooks, although one goes away in the middle of the chain. The
  // second message finds only the older one.
  std::vector<std::string> expected = {"proc 0", "self-removing", "first", "proc 0", "first"};
  EXPECT_EQ(events, expected);
}

TEST_F(HooksTest, InstallingFailsForThreadZeroWithoutModuleAndForUnknownThreads) {
  struct Row {
    const char* what;
    int kind;
    HOOKPROC proc;
    HINSTANCE module;
    DWORD thread;
    DWORD error;
  } rows[] = {
      {"all threads without module", WH_KEYBOARD, FirstHook, nullptr, 0, ERROR_HOOK_NEEDS_HMOD},
      {"all threads without module, window hook", WH_CALLWNDPROCRET, FirstHook, nullptr, 0,
       ERROR_HOOK_NEEDS_HMOD},
      {"unknown thread", WH_KEYBOARD, FirstHook, nullptr, 0x7FFFFFF0, ERROR_INVALID_PARAMETER},
      {"no procedure", WH_KEYBOARD, nullptr, nullptr, GetCurrentThreadId(), ERROR_INVALID_FILTER_PROC},
      {"unknown kind", 99, FirstHook, nullptr, GetCurrentThreadId(), ERROR_INVALID_HOOK_FILTER},
      {"kind not emulated", 7 /* WH_MOUSE */, FirstHook, nullptr, GetCurrentThreadId(),
       ERROR_CALL_NOT_IMPLEMENTED},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears the last error so that a code left by the previous row cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(SetWindowsHookExA(r.kind, r.proc, r.module, r.thread), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
  // A refused installation must leave no hook behind.
  EXPECT_EQ(ctl::HookCount(WH_KEYBOARD) + ctl::HookCount(WH_CALLWNDPROCRET), 0u);

  HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, FirstHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
}

TEST_F(HooksTest, AThreadHookSeesOnlyMessagesForWindowsOfItsThread) {
  HWND theirs = nullptr;
  DWORD theirThread = 0;
  // The worker creates its window and has ended before the first message is sent. Its window stays
  // usable in the emulation, so the send below still reaches the procedure and the hook.
  std::thread worker([&] {
    theirs =
        CreateWindowExA(0, "QpDoubling", "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    theirThread = GetCurrentThreadId();
  });
  worker.join();
  // The other thread is known to the desktop now, so it can be hooked.
  first = SetWindowsHookExA(WH_CALLWNDPROCRET, RecordingHook, nullptr, theirThread);
  ASSERT_NE(first, nullptr);

  // Sent to a window of the current thread, which the hook must ignore; recording it would make
  // seen two entries long.
  SendMessageA(window_, WM_USER + 1, 1, 0);
  SendMessageA(theirs, WM_USER + 2, 1, 0);

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hwnd, theirs);
}

}  // namespace
