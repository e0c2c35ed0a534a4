// The window and keyboard hooks on the host's user-interface thread: activation reports to the current
// application object, and key presses with a modifier to the add-in module's OnKeyDown.
#pragma once

#include <winapi.h>

namespace zeb {

// WH_CALLWNDPROCRET: WM_ACTIVATE becomes one DoActivate or DoDeactivate of CurrentOEApplication().
LRESULT CALLBACK CallWndHook(int Code, WPARAM wParam, LPARAM lParam);
// WH_KEYBOARD: the first press of a key with Ctrl, Shift or Alt down goes to the module's OnKeyDown; a
// handler that sets Handled keeps the key from its window.
LRESULT CALLBACK KeyboardHook(int Code, WPARAM wParam, LPARAM lParam);

// Installs the window hook, then the keyboard hook, for the thread; a hook Windows refuses stays absent.
void InstallHooks(DWORD threadId) noexcept;
// Removes the window hook, then the keyboard hook, each only if installed.
void RemoveHooks() noexcept;
HHOOK CallWndHookHandle() noexcept;
HHOOK KeyboardHookHandle() noexcept;

}  // namespace zeb
