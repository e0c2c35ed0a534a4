// The window and keyboard hooks of a running add-in in the simulated host: which activation each
// WM_ACTIVATE reports, and which key presses reach OnKeyDown and which of them the focused window sees.
#include <string>
#include <vector>

#include "HostFixture.h"
#include "zeb/Hooks.h"

namespace runtime_test {
namespace {

using Lines = std::vector<std::string>;
using winsim::control::VK_S;

// Runs the add-in in the simulated host and records what its window and keyboard hooks pass on.
// The activation tests move the active window or send WM_ACTIVATE themselves and compare the
// listeners' lines in order. The key tests bind a `Keys` object to the module's OnKeyDown, press
// simulated keys, pump the messages, and then search hostLog to learn whether the window still got
// the key. The last test checks when the hooks are installed and removed.
class HooksTest : public HostTest {
 protected:
  struct Keys : vcl::TObject {
    void KeyDown(vcl::TObject* sender, zeb::TzebOEKeyInfo& info) {
      // The event is expected to come without a sender; if one is given, the text changes and the
      // comparison fails.
      std::string text = sender ? "sender! " : "";
      if (info.Ctrl) text += "Ctrl+";
      if (info.Alt) text += "Alt+";
      if (info.Shift) text += "Shift+";
      text += std::to_string(info.VirtualKey);
      // KeyData follows the layout of a key message's lParam: bit 30 is set if the key was already
      // down, bit 31 on release. Neither belongs to a first press.
      if (info.KeyData & 0xC0000000) text += " (bits 30/31 set)";
      // The low 16 bits hold the repeat count, which is 1 for a single press.
      if ((info.KeyData & 0xFFFF) != 1)
        text += " (repeat count " + std::to_string(info.KeyData & 0xFFFF) + ")";
      calls.push_back(text);
      info.Handled = handle && info.VirtualKey == static_cast<int32_t>(VK_S);
      // Thrown after Handled is set, so a test can tell whether a failed handler's answer still
      // counts.
      if (raise) throw vcl::Exception("key handler failed");
    }
    Lines calls;
    bool handle = false;
    bool raise = false;
  };
};

TEST_F(HooksTest, ActivationReportsTheGainingWindowFirstAndOwnWindowsWithoutAnOther) {
  Start();
  const LONG w1 = Open(1);
  // On opening, the main window's deactivation is reported before the new window is announced,
  // unlike in the switches between known windows below.
  EXPECT_EQ(Heard(), (Lines{"deactivate main", "new window 1", "activate window 1"}));
  log.clear();
  SetActiveWindow(Main());
  SetActiveWindow(Handle(w1));
  EXPECT_EQ(Heard(), (Lines{"activate main", "deactivate window 1", "activate window 1", "deactivate main"}));
  EXPECT_EQ(app->ActiveWindow(), w1);
  log.clear();
  // A WM_ACTIVATE that names no other window reports its own window's change.
  SendMessageA(Handle(w1), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  SendMessageA(Handle(w1), WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
  SetActiveWindow(Main());
  SendMessageA(Main(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  SendMessageA(Main(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  // The four sent messages give one line each, and the SetActiveWindow between them gives the
  // third and fourth: the window gained, then the one lost.
  EXPECT_EQ(Heard(), (Lines{"deactivate window 1", "activate window 1", "activate main",
                            "deactivate window 1", "deactivate main", "activate main"}));
  // Both events components heard the same lines in the same order.
  EXPECT_EQ(Heard("second"), Heard());
  log.clear();
  // A host dialog is neither the main window nor a message window.
  HWND dialog =
      CreateWindowExA(0, "STATIC", "Dialog", WS_POPUP, 0, 0, 10, 10, Main(), nullptr, nullptr, nullptr);
  SendMessageA(dialog, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  SendMessageA(dialog, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  EXPECT_EQ(Heard(), Lines{});
  DestroyWindow(dialog);
  Stop();
}

TEST_F(HooksTest, AHandlerThatRaisesOrReentersDoesNotStopLaterReports) {
  zeb::SetTraceRecorder(&RecordHostTrace);
  Start();
  const LONG w1 = Open(1);
  // Makes the main window active, so that the next switch to the message window is a real change.
  SetActiveWindow(Main());
  log.clear();
  first.raiseOnActivate = true;  // an Exception: the module reports it, the second listener still hears
  SetActiveWindow(Handle(w1));
  EXPECT_EQ(log, (Lines{"first: activate window 1",
                        "dialog: Runtime test error: the add-in has fired an exception.",
                        "second: activate window 1", "first: deactivate main", "second: deactivate main"}));
  first.raiseOnActivate = false;
  first.raiseOther = true;  // anything else: the hook drops it, the message is done
  SetActiveWindow(Main());
  log.clear();
  HostTraces().clear();
  SetActiveWindow(Handle(w1));
  EXPECT_EQ(Heard(), (Lines{"activate window 1", "deactivate main"}));
  // The exception ended the report of window 1 before the second listener's turn. The main
  // window's deactivation is a separate report, so that one reaches both.
  EXPECT_EQ(Heard("second"), Lines{"deactivate main"});
  EXPECT_NE(std::find(HostTraces().begin(), HostTraces().end(), "*** CallWndHook"), HostTraces().end());
  first.raiseOther = false;
  // An activation reported from inside an activation handler returns at once.
  first.onActivate = [this] { app->DoActivate(static_cast<LONG>(reinterpret_cast<INT_PTR>(Main()))); };
  SetActiveWindow(Main());
  log.clear();
  SetActiveWindow(Handle(w1));
  // Had the nested call been reported, "activate main" would stand among these lines.
  EXPECT_EQ(Heard(), (Lines{"activate window 1", "deactivate main"}));
  Stop();
}

TEST_F(HooksTest, KeysWithAModifierReachOnKeyDownOnceAndHandledKeepsThemFromTheWindow) {
  using winsim::control::OsVersion;
  struct Case {
    const char* name;
    std::vector<UINT> modifiers;
    // Further presses of S without a release; none of them may add to `calls`.
    int repeats;
    bool handle;
    OsVersion os;
    Lines calls;
    bool reached;  // the focused window saw the S
  };
  const std::string s = std::to_string(VK_S);
  // In the rows with two modifiers the second is itself a key pressed under the first, so Shift
  // under Ctrl is reported as "Ctrl+16" and Alt as "Ctrl+18". The first modifier is not reported,
  // nor is S alone, which reaches the window although the handler would have taken it.
  const Case cases[] = {
      {"Ctrl+S", {VK_CONTROL}, 0, false, OsVersion::WindowsXPSP2, {"Ctrl+" + s}, true},
      {"Ctrl+S handled", {VK_CONTROL}, 0, true, OsVersion::WindowsXPSP2, {"Ctrl+" + s}, false},
      {"Ctrl+Shift+S",
       {VK_CONTROL, VK_SHIFT},
       0,
       false,
       OsVersion::WindowsXPSP2,
       {"Ctrl+16", "Ctrl+Shift+" + s},
       true},
      {"Ctrl+Alt+S",
       {VK_CONTROL, VK_MENU},
       0,
       true,
       OsVersion::WindowsXPSP2,
       {"Ctrl+18", "Ctrl+Alt+" + s},
       false},
      {"S alone", {}, 0, true, OsVersion::WindowsXPSP2, {}, true},
      {"Ctrl+S held: auto-repeats pass",
       {VK_CONTROL},
       3,
       false,
       OsVersion::WindowsXPSP2,
       {"Ctrl+" + s},
       true},
      {"Ctrl+S on Windows 98", {VK_CONTROL}, 0, true, OsVersion::Windows98, {"Ctrl+" + s}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winsim::control::SetOsVersion(c.os);  // read as the hooks are installed
    // Declared before the start and destroyed after Stop, so the bound handler is there for the
    // whole run.
    Keys keys;
    keys.handle = c.handle;
    module->SetOnKeyDown(zeb::TzebOEKeyDownEvent(&keys, &Keys::KeyDown));
    Start();
    SetFocus(Main());
    hostLog.clear();
    std::vector<UINT> modifiers = c.modifiers;
    for (UINT m : modifiers) winsim::control::KeyDown(m);
    winsim::control::KeyDown(VK_S);
    for (int r = 0; r < c.repeats; ++r) winsim::control::KeyDown(VK_S);
    winsim::control::KeyUp(VK_S);
    // Released in reverse order, as nested keys are; with Ctrl and Shift, Shift goes up first.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) winsim::control::KeyUp(*m);
    // A keyboard hook runs as messages are taken from the queue, so nothing can be checked before
    // this.
    winsim::control::PumpMessages();
    EXPECT_EQ(keys.calls, c.calls);
    // Looks for the end of the line, so that any modifiers in front of the S match. Lines for the
    // modifier keys themselves do not.
    const bool reached = std::any_of(hostLog.begin(), hostLog.end(), [](const std::string& line) {
      return line.find("host: key") == 0 && line.find("S reached main window") != std::string::npos;
    });
    EXPECT_EQ(reached, c.reached) << ::testing::PrintToString(hostLog);
    Stop();
    Restart();
  }
}

TEST_F(HooksTest, AKeyHandlerThatRaisesLetsTheKeyThroughAndWithoutAHandlerKeysOnlyPass) {
  Keys keys;
  // The handler claims the key and then throws, and the key must reach the window all the same.
  keys.handle = true;
  keys.raise = true;
  module->SetOnKeyDown(zeb::TzebOEKeyDownEvent(&keys, &Keys::KeyDown));
  Start();
  SetFocus(Main());
  winsim::control::PressKey(VK_S, {VK_CONTROL});
  winsim::control::PumpMessages();
  EXPECT_EQ(keys.calls, Lines{"Ctrl+" + std::to_string(VK_S)});
  EXPECT_NE(std::find(hostLog.begin(), hostLog.end(), "host: key Ctrl+S reached main window"), hostLog.end());
  // Clears the event while the add-in runs; the next press has to see the change without a
  // restart.
  module->SetOnKeyDown({});
  keys.calls.clear();
  hostLog.clear();
  winsim::control::PressKey(VK_S, {VK_CONTROL});
  winsim::control::PumpMessages();
  EXPECT_EQ(keys.calls, Lines{});
  EXPECT_NE(std::find(hostLog.begin(), hostLog.end(), "host: key Ctrl+S reached main window"), hostLog.end());
  Stop();
}

TEST_F(HooksTest, TheHooksLiveFromCreateToShutdownOnTheMainWindowsThread) {
  EXPECT_EQ(zeb::CallWndHookHandle(), nullptr);
  Start();
  EXPECT_NE(zeb::CallWndHookHandle(), nullptr);
  EXPECT_NE(zeb::KeyboardHookHandle(), nullptr);
  // One hook of each kind, counted by the simulated system and not by the add-in's own handles.
  EXPECT_EQ(winsim::control::HookCount(WH_CALLWNDPROCRET), 1u);
  EXPECT_EQ(winsim::control::HookCount(WH_KEYBOARD), 1u);
  Stop();
  EXPECT_EQ(zeb::CallWndHookHandle(), nullptr);
  EXPECT_EQ(zeb::KeyboardHookHandle(), nullptr);
  EXPECT_EQ(winsim::control::HookCount(WH_CALLWNDPROCRET), 0u);
  // Without the main object there is no main window handle, and Windows refuses a hook for thread 0.
  simulator->GetFaults().FailCreation(oeapi::CLSID_OEAPIObj);
  Start();
  EXPECT_EQ(zeb::CallWndHookHandle(), nullptr);
  EXPECT_EQ(winsim::control::HookCount(WH_KEYBOARD), 0u);
  Stop();
}

}  // namespace
}  // namespace runtime_test
