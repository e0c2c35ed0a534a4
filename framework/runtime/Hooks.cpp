// CallWndHook and KeyboardHook: what they report, and their installation for one thread.
#include "zeb/Hooks.h"

#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Trace.h"

namespace zeb {
namespace {

// Null means not installed. The hook procedures pass these handles to CallNextHookEx, and
// RemoveHooks uses them to decide what to unhook.
HHOOK callWndHookHandle = nullptr;
HHOOK keyboardHookHandle = nullptr;
// Read once when the hooks are installed: the platform does not change while the host runs.
bool windows9x = false;

// In a keyboard hook's lParam, bit 30 tells that the key was already down and bit 31 that it is
// being released.
constexpr LPARAM kPreviousState = LPARAM(1) << 30;
constexpr LPARAM kTransition = LPARAM(1) << 31;

// Windows answers the down state in the whole high-order byte; bit 8 is the one that counts.
bool Down(int vk) {
  return (static_cast<unsigned short>(GetKeyState(vk)) & 0x100) != 0;
}

bool IsWindows9x() {
  OSVERSIONINFOA info{};
  // Windows requires the size to be set before the call; if the call fails, the answer is false.
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Turns one WM_ACTIVATE into one report, about the other window when Windows names it and about
// the receiver otherwise. Going from A to B, A's WA_INACTIVE names B and gives DoActivate(B), then
// B's activation names A and gives DoDeactivate(A). Each window is thus reported once.
void ReportActivation(const CWPRETSTRUCT& message) {
  TzebOEApplication* app = CurrentOEApplication();
  if (!app) return;
  const auto other = static_cast<LONG>(reinterpret_cast<INT_PTR>(reinterpret_cast<HWND>(message.lParam)));
  const auto wnd = static_cast<LONG>(reinterpret_cast<INT_PTR>(message.hwnd));
  if (LOWORD(message.wParam) == WA_INACTIVE) {
    if (other != 0)
      app->DoActivate(other);
    else
      app->DoDeactivate(wnd);
  } else if (other != 0) {
    app->DoDeactivate(other);
  } else {
    app->DoActivate(wnd);
  }
}

}  // namespace

HHOOK CallWndHookHandle() noexcept {
  return callWndHookHandle;
}
HHOOK KeyboardHookHandle() noexcept {
  return keyboardHookHandle;
}

LRESULT CALLBACK CallWndHook(int Code, WPARAM wParam, LPARAM lParam) {
  // Windows requires a negative code to be passed on unprocessed. Exceptions are stopped below
  // because they must not unwind into the system's calling code.
  if (Code >= 0) {
    try {
      const auto& message = *reinterpret_cast<const CWPRETSTRUCT*>(lParam);
      if (message.message == WM_ACTIVATE) ReportActivation(message);
    } catch (...) {
      Trace("*** CallWndHook");
    }
  }
  return CallNextHookEx(callWndHookHandle, Code, wParam, lParam);
}

LRESULT CALLBACK KeyboardHook(int Code, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (Code < 0) return CallNextHookEx(keyboardHookHandle, Code, wParam, lParam);
  try {
    TzebOEApplication* app = CurrentOEApplication();
    TzebOECOMAddInModule* module = app ? app->Module() : nullptr;
    // HC_ACTION leaves out messages that were only peeked at and not removed, which would
    // otherwise report one key press more than once.
    if (Code == HC_ACTION && wParam != 0 && lParam != 0 && module && module->OnKeyDown().Assigned()) {
      const bool wasDown = (lParam & kPreviousState) != 0;
      const bool releasing = (lParam & kTransition) != 0;
      TzebOEKeyInfo info{};
      // Windows 9x does not tell left from right modifier keys in GetKeyState, so the general
      // codes are asked there.
      if (windows9x) {
        info.Ctrl = Down(VK_CONTROL);
        info.Shift = Down(VK_SHIFT);
        info.Alt = Down(VK_MENU);
      } else {
        info.Ctrl = Down(VK_LCONTROL) || Down(VK_RCONTROL);
        info.Shift = Down(VK_LSHIFT) || Down(VK_RSHIFT);
        info.Alt = Down(VK_LMENU) || Down(VK_RMENU);
      }
      // Only the first press counts: auto-repeat arrives with wasDown set, and a release with
      // releasing set.
      if ((info.Ctrl || info.Shift || info.Alt) && !wasDown && !releasing) {
        info.Handled = false;
        info.KeyData = static_cast<int32_t>(lParam);
        info.VirtualKey = static_cast<int32_t>(wParam);
        // The handler gets info by reference and answers through Handled. What it raises ends in
        // the catch below and does not go to DoError.
        module->OnKeyDown()(nullptr, info);
        if (info.Handled) {
          // The other hooks still see a handled key, but their answer is dropped: returning 1
          // keeps the key from its window.
          CallNextHookEx(keyboardHookHandle, Code, wParam, lParam);
          result = 1;
          return result;
        }
      }
    }
    result = CallNextHookEx(keyboardHookHandle, Code, wParam, lParam);
  } catch (...) {
    // The key reaches its window; the next hooks are not asked.
  }
  return result;
}

// The platform flag is set before the keyboard hook exists, since KeyboardHook reads it. A failed
// installation leaves a null handle, which RemoveHooks skips.
void InstallHooks(DWORD threadId) noexcept {
  windows9x = IsWindows9x();
  callWndHookHandle = SetWindowsHookExA(WH_CALLWNDPROCRET, &CallWndHook, nullptr, threadId);
  keyboardHookHandle = SetWindowsHookExA(WH_KEYBOARD, &KeyboardHook, nullptr, threadId);
}

// Nulling each handle makes a repeated call harmless, also when nothing was installed, as can
// happen when the application's constructor fails early.
void RemoveHooks() noexcept {
  if (callWndHookHandle) {
    UnhookWindowsHookEx(callWndHookHandle);
    callWndHookHandle = nullptr;
  }
  if (keyboardHookHandle) {
    UnhookWindowsHookEx(keyboardHookHandle);
    keyboardHookHandle = nullptr;
  }
}

}  // namespace zeb
