// winsim test control: keyboard input, activation clicks, virtual time, the message pump, the message log
// and the reported Windows version.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "winsim/types.h"

namespace winsim::control {

// Letters and digits for tests (Windows names them only by their character codes).
enum : UINT {
  VK_0 = 0x30,
  VK_1,
  VK_2,
  VK_3,
  VK_4,
  VK_5,
  VK_6,
  VK_7,
  VK_8,
  VK_9,
  VK_A = 0x41,
  VK_B,
  VK_C,
  VK_D,
  VK_E,
  VK_F,
  VK_G,
  VK_H,
  VK_I,
  VK_J,
  VK_K,
  VK_L,
  VK_M,
  VK_N,
  VK_O,
  VK_P,
  VK_Q,
  VK_R,
  VK_S,
  VK_T,
  VK_U,
  VK_V,
  VK_W,
  VK_X,
  VK_Y,
  VK_Z
};

// Keyboard: each event goes into the queue of the focused window's thread, as SendInput does. VK_SHIFT,
// VK_CONTROL and VK_MENU stand for the left keys. A KeyDown of a key that is down is an auto-repeat
// (previous-state bit 30 set).
WINSIM_EXPORT void KeyDown(UINT vk);
WINSIM_EXPORT void KeyUp(UINT vk);
// Modifiers down in order, the key down and up, the modifiers up in reverse order.
WINSIM_EXPORT void PressKey(UINT vk, std::initializer_list<UINT> modifiers = {});
// As PressKey, with `repeats` auto-repeat presses between the key's press and its release.
WINSIM_EXPORT void HoldKey(UINT vk, int repeats, std::initializer_list<UINT> modifiers = {});
// The physical state (what GetAsyncKeyState reports), not the thread's state.
WINSIM_EXPORT bool IsKeyDown(UINT vk);

// A mouse click into hwnd: its top-level window is activated with WA_CLICKACTIVE (when not active), then
// hwnd gets the focus.
WINSIM_EXPORT void ClickActivate(HWND hwnd);

// Virtual time. AdvanceTime moves the clock; a due timer then has one WM_TIMER ready for the next read of
// its thread's queue (periods that passed unread coalesce, as on Windows). RunFor moves the clock in
// steps, stopping at each due timer of the calling thread to pump its queue, so every period is seen.
WINSIM_EXPORT void AdvanceTime(DWORD ms);
WINSIM_EXPORT void RunFor(DWORD ms);
WINSIM_EXPORT DWORD CurrentTime();

// Takes every message of the calling thread's queue as PeekMessage(PM_REMOVE) does (hooks, key state,
// due timers), translates and dispatches it, until the queue is empty. A WM_QUIT stays pending. Returns
// the number of messages dispatched.
WINSIM_EXPORT int PumpMessages();

// The message log: every message a window procedure received (sent or dispatched), in order, while on.
struct MessageRecord {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool sent = false;  // false: taken from the queue and dispatched
};
WINSIM_EXPORT void SetMessageLogging(bool on);
WINSIM_EXPORT std::vector<MessageRecord> MessageLog();
WINSIM_EXPORT void ClearMessageLog();

// What GetVersionExA reports. Windows XP SP2: 5.1.2600 NT, "Service Pack 2"; Windows Vista: 6.0.6000 NT;
// Windows 98: 4.10.1998, VER_PLATFORM_WIN32_WINDOWS.
enum class OsVersion { WindowsXPSP2, WindowsVista, Windows98 };
WINSIM_EXPORT void SetOsVersion(OsVersion version);

// Counts for leak checks.
WINSIM_EXPORT std::size_t WindowCount();
WINSIM_EXPORT std::size_t HookCount(int idHook);
WINSIM_EXPORT std::size_t TimerCount();

// Reset() (winsim/control.h) drops every window without sending messages, unregisters every class, removes
// hooks, timers and queued messages, sets the clock to 0, releases every key, clears focus, activation and
// the message log, and reports Windows XP SP2 again.

}  // namespace winsim::control
