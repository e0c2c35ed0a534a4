// Tests of the emulated desktop: window classes, the window tree and search, text and window longs,
// creation and destruction, activation and focus, the message queue, and the reported Windows version.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <winapi.h>
#include "winsim/control.h"

namespace {

namespace ctl = winsim::control;

// Everything goes to DefWindowProcA, so tests using this procedure observe the emulated default
// handling and nothing of their own. The subclassing test also compares a window's stored
// procedure with this address.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Each test starts on a reset desktop with only "QpPlain" registered by the fixture, and the
// second reset keeps its windows, message log and reported Windows version from reaching the next
// test. Further classes are registered by the tests that need them.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl::Reset();
    Register("QpPlain");
  }
  void TearDown() override { ctl::Reset(); }

  // ASSERT_NE needs a void function and leaves only this helper when it fails. The test is then
  // marked as failed but runs on, so later handles may be null. The extra argument is the number
  // of bytes reserved per window for SetWindowLongPtrA at offsets from zero.
  static void Register(const char* name, WNDPROC proc = PlainProc, int extra = 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassA(&wc), 0) << name;
  }
  // Without WS_CHILD the parent argument of CreateWindowExA names an owner, which is why the
  // helper passes it there. The default style lacks WS_VISIBLE, so tests that want creation itself
  // to activate the window add it. The result is null on failure, and some tests rely on that.
  static HWND Top(const char* title = "", DWORD style = WS_OVERLAPPEDWINDOW, HWND owner = nullptr,
                  const char* cls = "QpPlain") {
    return CreateWindowExA(0, cls, title, style, 0, 0, 100, 100, owner, nullptr, nullptr, nullptr);
  }
  static HWND Child(HWND parent, const char* cls = "QpPlain", const char* title = "") {
    return CreateWindowExA(0, cls, title, WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  }
  // The logged messages of the given kinds, in order.
  static std::vector<ctl::MessageRecord> Logged(std::initializer_list<UINT> kinds) {
    // The log is the outer loop, so the records keep the order in which they were logged, whatever
    // the order of the kinds. A kind listed twice would add its records twice.
    std::vector<ctl::MessageRecord> result;
    for (const auto& r : ctl::MessageLog())
      for (UINT k : kinds)
        if (r.message == k) result.push_back(r);
    return result;
  }
};

TEST_F(DesktopTest, ActivationGoesFirstToTheLosingWindowAndEachNamesTheOther) {
  HWND a = Top("A");
  HWND b = Top("B");
  ASSERT_TRUE(a && b);
  // Activating a before logging starts leaves only the switch from a to b in the log.
  SetActiveWindow(a);
  ctl::SetMessageLogging(true);

  EXPECT_EQ(SetActiveWindow(b), a);

  auto log = Logged({WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS});
  // One switch gives two WM_ACTIVATE records and one each of WM_KILLFOCUS and WM_SETFOCUS. The
  // assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].hwnd, a);
  EXPECT_EQ(log[0].message, static_cast<UINT>(WM_ACTIVATE));
  // The activation state is in the low word of wParam, and the high word carries the minimized
  // flag, so only the low word is compared. lParam holds the other window of the pair.
  EXPECT_EQ(LOWORD(log[0].wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(log[0].lParam), b);
  EXPECT_EQ(log[1].hwnd, b);
  EXPECT_EQ(log[1].message, static_cast<UINT>(WM_ACTIVATE));
  EXPECT_EQ(LOWORD(log[1].wParam), WA_ACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(log[1].lParam), a);
  // The default handling of the activation moves the focus.
  EXPECT_EQ(log[2].hwnd, a);
  EXPECT_EQ(log[2].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(log[3].hwnd, b);
  EXPECT_EQ(log[3].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(log[3].wParam), a);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);  // activation brings a window to the top

  // The log is emptied first so that the check for no WM_ACTIVATE covers the repeated call alone.
  ctl::ClearMessageLog();
  EXPECT_EQ(SetActiveWindow(b), b);  // no change, no message
  EXPECT_TRUE(Logged({WM_ACTIVATE}).empty());
}

TEST_F(DesktopTest, ClickActivateReportsAClickAndFocusesTheClickedChild) {
  HWND a = Top("A");
  HWND b = Top("B");
  HWND list = Child(b);
  SetActiveWindow(a);
  ctl::SetMessageLogging(true);

  // The click lands on a child, but activation belongs to top-level windows: b is expected to
  // become active while the focus goes to the child itself.
  ctl::ClickActivate(list);

  auto log = Logged({WM_ACTIVATE});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].hwnd, b);
  EXPECT_EQ(LOWORD(log[1].wParam), WA_CLICKACTIVE);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(DesktopTest, SetFocusSendsKillAndSetFocusAndActivatesTheTopLevelWindow) {
  HWND a = Top("A");
  HWND b = Top("B");
  HWND edit = Child(b);
  SetActiveWindow(a);
  ctl::SetMessageLogging(true);

  // The return value is the previous focus. That is a, because its activation had already given it
  // the focus through the default handling.
  EXPECT_EQ(SetFocus(edit), a);

  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), edit);
  // Only the last WM_SETFOCUS is checked, which leaves room for b to receive the focus in passing
  // while it is being activated.
  auto log = Logged({WM_SETFOCUS});
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().hwnd, edit);
  // A null handle takes the focus away without giving it to another window, so edit gets a
  // WM_KILLFOCUS and GetFocus then returns null.
  EXPECT_EQ(SetFocus(nullptr), edit);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(Logged({WM_KILLFOCUS}).back().hwnd, edit);
}

TEST_F(DesktopTest, FindWindowExFindsDirectChildrenByClassCaseInsensitively) {
  Register("Outlook Express Message View");
  Register("Outlook Express Message List");
  Register("ATL:SysListView32");
  HWND main = Top("Outlook Express", WS_OVERLAPPEDWINDOW, nullptr, "QpPlain");
  // This child is created before its siblings, and the expectations depend on that: the search
  // with neither class nor title, and GW_CHILD below, must both return it.
  HWND other = Child(main, "QpPlain");
  HWND view = Child(main, "Outlook Express Message View");
  HWND secondView = Child(main, "Outlook Express Message View", "second");
  HWND msgList = Child(view, "Outlook Express Message List");
  HWND listView = Child(msgList, "ATL:SysListView32");
  ASSERT_TRUE(other && view && secondView && msgList && listView);

  // A null parent searches the top-level windows, and a null "after" starts at the first child.
  // Otherwise the search begins behind that sibling, so passing view skips it and yields
  // secondView. A null class or title matches anything.
  struct Row {
    HWND parent;
    HWND after;
    const char* cls;
    const char* title;
    HWND expected;
  } rows[] = {
      {main, nullptr, "Outlook Express Message View", nullptr, view},
      {main, nullptr, "OUTLOOK EXPRESS message view", nullptr, view},
      {main, view, "Outlook Express Message View", nullptr, secondView},
      {main, secondView, "Outlook Express Message View", nullptr, nullptr},
      {main, nullptr, "Outlook Express Message View", "second", secondView},
      {main, nullptr, nullptr, nullptr, other},
      {main, nullptr, "Outlook Express Message List", nullptr, nullptr},  // a grandchild, not a child
      {view, nullptr, "Outlook Express Message List", nullptr, msgList},
      {msgList, nullptr, "atl:syslistview32", nullptr, listView},
      {nullptr, nullptr, "QpPlain", "Outlook Express", main},
      {nullptr, nullptr, "Outlook Express Message View", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    // The null checks are needed because a std::string must not be built from a null pointer.
    SCOPED_TRACE(std::string(r.cls ? r.cls : "(any)") + " / " + (r.title ? r.title : "(any)"));
    EXPECT_EQ(FindWindowExA(r.parent, r.after, r.cls, r.title), r.expected);
  }
  EXPECT_EQ(FindWindowA("qpplain", "Outlook Express"), main);
  EXPECT_EQ(FindWindowA("QpPlain", "outlook EXPRESS"), main);
  EXPECT_EQ(FindWindowA("QpPlain", "Outlook"), nullptr);  // the whole name, not a prefix
  EXPECT_EQ(GetWindow(main, GW_CHILD), other);
  EXPECT_EQ(GetWindow(other, GW_HWNDNEXT), view);
  EXPECT_EQ(GetParent(listView), msgList);
  EXPECT_EQ(GetAncestor(listView, GA_ROOT), main);
  EXPECT_TRUE(IsChild(main, listView));
  EXPECT_FALSE(IsChild(listView, main));
}

TEST_F(DesktopTest, GetWindowThreadProcessIdNamesTheCreatingThread) {
  HWND mine = Top("mine");
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(mine, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());

  HWND theirs = nullptr;
  DWORD theirThread = 0;
  // The worker writes both captured variables and they are read only after join, which makes the
  // access free of a race. The emulated window outlives its creating thread here, since the
  // lookups after join still find it.
  std::thread worker([&] {
    theirs = Top("theirs");
    theirThread = GetCurrentThreadId();
  });
  worker.join();
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirThread, GetCurrentThreadId());
  EXPECT_EQ(GetWindowThreadProcessId(theirs, nullptr), theirThread);
  EXPECT_FALSE(DestroyWindow(theirs));  // only its own thread may destroy it
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // Clearing the error first proves that the code checked below comes from the failed lookup and
  // not from the refused DestroyWindow before it.
  SetLastError(0);
  EXPECT_EQ(GetWindowThreadProcessId(reinterpret_cast<HWND>(0x7FFF0000), &pid), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(DesktopTest, DestroyWindowTearsDownOwnedWindowsAndChildrenInOrder) {
  HWND parent = Top("parent");
  HWND child = Child(parent);
  HWND grandchild = Child(child);
  // An owner must be a top-level window, so passing child makes parent the owner. This is also why
  // destroying parent takes this popup with it.
  HWND owned = Top("owned", WS_POPUP, child);  // owned by child's top-level window
  ASSERT_TRUE(parent && child && grandchild && owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), parent);
  EXPECT_EQ(GetParent(owned), parent);
  ctl::SetMessageLogging(true);

  EXPECT_TRUE(DestroyWindow(parent));

  // Handles and messages are compared as one sequence. Owned windows go first and completely. Then
  // WM_DESTROY runs from parent down to grandchild, and WM_NCDESTROY comes back up, so a window's
  // children are gone before its own last message.
  std::vector<std::pair<HWND, UINT>> seen;
  for (const auto& r : Logged({WM_DESTROY, WM_NCDESTROY})) seen.emplace_back(r.hwnd, r.message);
  std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {parent, WM_DESTROY},  {child, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY},
  };
  EXPECT_EQ(seen, expected);
  for (HWND h : {parent, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(ctl::WindowCount(), 0u);
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(DesktopTest, DestroyingTheActiveWindowActivatesItsOwner) {
  // WS_VISIBLE makes creation activate the window, so the dialog, created last, is active without
  // a call to SetActiveWindow.
  HWND main = Top("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND dialog = Top("dialog", WS_POPUP | WS_VISIBLE, main);
  EXPECT_EQ(GetActiveWindow(), dialog);
  ctl::SetMessageLogging(true);

  DestroyWindow(dialog);

  EXPECT_EQ(GetActiveWindow(), main);
  auto log = Logged({WM_ACTIVATE});
  // The dialog is deactivated first, naming main in lParam, and then main is activated.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, dialog);
  EXPECT_EQ(reinterpret_cast<HWND>(log[0].lParam), main);
  EXPECT_EQ(log[1].hwnd, main);
}

// A result of -1 from WM_CREATE makes CreateWindowExA destroy the new window and return null.
LRESULT CALLBACK RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return -1;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(DesktopTest, BadRequestsFailWithTheirErrorCodes) {
  Register("QpRefusing", RefusingProc);
  // This window serves two rows: it keeps "QpPlain" in use so that the class cannot be
  // unregistered, and it has no extra bytes, so offset 0 is already out of range.
  HWND w = Top("w");
  WNDCLASSA again{};
  again.lpfnWndProc = PlainProc;
  // Class names are compared without regard to case, so this collides with the fixture's
  // "QpPlain".
  again.lpszClassName = "QPPLAIN";
  // Each call returns true when the function failed in the expected way, and the error code is
  // then compared separately.
  struct Row {
    const char* what;
    std::function<bool()> call;
    DWORD error;
  } rows[] = {
      {"unknown class", [] { return Top("x", 0, nullptr, "NoSuchClass") == nullptr; },
       ERROR_CANNOT_FIND_WND_CLASS},
      {"class registered twice", [&] { return RegisterClassA(&again) == 0; }, ERROR_CLASS_ALREADY_EXISTS},
      {"class with windows", [] { return !UnregisterClassA("QpPlain", nullptr); }, ERROR_CLASS_HAS_WINDOWS},
      {"unknown class removed", [] { return !UnregisterClassA("NoSuchClass", nullptr); },
       ERROR_CLASS_DOES_NOT_EXIST},
      {"child without parent", [] { return Top("c", WS_CHILD) == nullptr; }, ERROR_TLW_WITH_WSCHILD},
      {"window long out of range", [&] { return GetWindowLongPtrA(w, 0) == 0; }, ERROR_INVALID_INDEX},
      {"post to a dead window",
       [] { return !PostMessageA(reinterpret_cast<HWND>(0x7FFF0000), WM_USER, 0, 0); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"post to an unknown thread", [] { return !PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0); },
       ERROR_INVALID_THREAD_ID},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The last error is reset for each row so that a code left by the previous row cannot satisfy
    // this one.
    SetLastError(0);
    EXPECT_TRUE(r.call());
    EXPECT_EQ(GetLastError(), r.error);
  }
  // A window refused in WM_CREATE must leave no entry behind, so the count has to return to its
  // earlier value.
  size_t before = ctl::WindowCount();
  EXPECT_EQ(Top("r", WS_OVERLAPPED, nullptr, "QpRefusing"), nullptr);  // WM_CREATE said -1
  EXPECT_EQ(ctl::WindowCount(), before);
  // The class can be removed only after its last window is gone, so the order of these two calls
  // matters.
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("qpplain", nullptr));
}

// A window procedure is a plain function pointer and cannot capture state, hence the global. It
// must be set before SubclassProc receives a message it has to forward.
WNDPROC originalProc = nullptr;
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) return 42;
  return CallWindowProcA(originalProc, hwnd, msg, wParam, lParam);
}

// A class's atom is free again once the class is gone: a long-lived process never runs out of them.
TEST_F(DesktopTest, AtomsOfUnregisteredClassesAreReused) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "QpAgain";
  ASSERT_NE(RegisterClassA(&wc), 0);
  // Atoms for names lie in 0xC000 to 0xFFFF, which is 0x4000 or 16384 values. The loop registers
  // ten times more than that, so it would fail if removed classes kept their atoms.
  for (int i = 0; i < 0x4000 + 10; ++i) {
    ASSERT_TRUE(UnregisterClassA("QpAgain", nullptr)) << i;
    const ATOM atom = RegisterClassA(&wc);
    ASSERT_GE(atom, 0xC000) << i;
    // A class may be named by its atom, passed in the low word of the name pointer with the upper
    // bits zero.
    HWND w = Top("", WS_OVERLAPPED, nullptr, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom)));
    ASSERT_NE(w, nullptr) << i;
    // The window has to go before the next round, because a class with windows cannot be
    // unregistered.
    DestroyWindow(w);
  }
}

TEST_F(DesktopTest, TextClassNameAndWindowLongs) {
  // Room for two LONG_PTR values makes the second slot, at offset sizeof(LONG_PTR), valid below.
  Register("QpExtra", PlainProc, 2 * sizeof(LONG_PTR));
  HWND w = Top("Caption", WS_OVERLAPPED, nullptr, "QpExtra");
  // Eight bytes hold exactly seven characters and the terminator, which fits both "Caption" and
  // "QpExtra". The 16 characters of the longer caption are cut to "A longe".
  char buffer[8];
  EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Caption");
  EXPECT_TRUE(SetWindowTextA(w, "A longer caption"));
  EXPECT_EQ(GetWindowTextLengthA(w), 16);
  EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 7);  // truncated, terminated
  EXPECT_STREQ(buffer, "A longe");
  EXPECT_EQ(GetClassNameA(w, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "QpExtra");

  // SetWindowLongPtrA returns the previous value, which is 0 for a slot not written before.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrA(w, sizeof(LONG_PTR), 99), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, sizeof(LONG_PTR)), 99);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_VISIBLE, 0u);

  originalProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  EXPECT_EQ(originalProc, &PlainProc);
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 42);
  EXPECT_EQ(GetWindowTextLengthA(w), 16);  // the rest still reaches the original procedure
}

TEST_F(DesktopTest, ShowAndEnableReportThePreviousStateAndNotify) {
  HWND w = Top("w");
  ctl::SetMessageLogging(true);
  // ShowWindow returns whether the window was visible before the call, not whether the call
  // succeeded.
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetActiveWindow(), nullptr);  // SW_SHOWNA does not activate
  EXPECT_TRUE(ShowWindow(w, SW_SHOW));
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_FALSE(IsWindowVisible(w));
  // Three calls give two notifications: the first show and the hide change the visibility, while
  // SW_SHOW on the already visible window only activates it.
  EXPECT_EQ(Logged({WM_SHOWWINDOW}).size(), 2u);

  // EnableWindow returns whether the window was disabled before, so disabling an enabled window
  // gives FALSE and enabling it again gives TRUE.
  EXPECT_FALSE(EnableWindow(w, FALSE));
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(EnableWindow(w, TRUE));
  EXPECT_TRUE(IsWindowEnabled(w));
  auto enables = Logged({WM_ENABLE});
  ASSERT_EQ(enables.size(), 2u);
  EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
}

// WM_USER returns wParam plus one, so a sent 41 comes back as 42. WM_CLOSE posts the quit message
// with code 7 and still goes on to the default handling, which destroys the window.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return static_cast<LRESULT>(wParam) + 1;
  if (msg == WM_CLOSE) PostQuitMessage(7);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(DesktopTest, PostedMessagesAreRetrievedInOrderAndQuitEndsTheLoop) {
  Register("QpCounting", CountingProc);
  HWND w = Top("w", WS_OVERLAPPED, nullptr, "QpCounting");
  EXPECT_EQ(SendMessageA(w, WM_USER, 41, 0), 42);
  PostMessageA(w, WM_USER, 1, 0);
  PostMessageA(w, WM_USER + 5, 2, 0);
  // A thread message has no window. The null filter in GetMessageA still retrieves it in its turn,
  // but DispatchMessageA has no procedure to call for it.
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 3, 0);
  PostMessageA(w, WM_CLOSE, 0, 0);

  MSG msg;
  // The message range skips the earlier WM_USER, and PM_NOREMOVE leaves the found message in
  // place, so the loop below still sees it second.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  std::vector<std::pair<UINT, WPARAM>> seen;
  BOOL got;
  // GetMessageA returns 0 for WM_QUIT and -1 for an error, so the loop tests for a positive value.
  // WM_QUIT is therefore never added to the list.
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    seen.emplace_back(msg.message, msg.wParam);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_USER, 1}, {WM_USER + 5, 2}, {WM_APP, 3}, {WM_CLOSE, 0}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(IsWindow(w));  // WM_CLOSE's default handling destroyed it
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(0x7FFF0000), 0, 0), -1);
}

TEST_F(DesktopTest, GetVersionExReportsXpSp2UnlessSetToWindows98) {
  OSVERSIONINFOA info{};
  // The caller must state the structure size before the call, as GetVersionExA uses it to check
  // the buffer.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 2600u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");

  ctl::SetOsVersion(ctl::OsVersion::Windows98);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(info.dwMajorVersion, 4u);
  EXPECT_EQ(info.dwMinorVersion, 10u);
  // On the Windows 9x platform the high word of the build number repeats the version, so only the
  // low word is the build.
  EXPECT_EQ(LOWORD(info.dwBuildNumber), 1998);

  info.dwOSVersionInfoSize = 10;
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Reset also restores the default Windows version. The size must be put back too, since it still
  // holds the 10 that made the last call fail.
  ctl::Reset();
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
}

}  // namespace
