// winsim desktop: activation, focus and showing windows (SetActiveWindow, SetFocus, ShowWindow, clicks).
#include <algorithm>

#include "window_internal.h"

using namespace winsim::desktop;

namespace winsim::desktop {

// The new state is stored first, then the old window is told, then the new one. Handlers run in
// between and may activate something else, so each later step checks that target is still the
// active window.
void Activate(Lock& lock, HWND target, WORD how) {
  Desktop& d = State();
  HWND old = d.active;
  if (old == target) return;
  d.active = target;
  Window* t = Find(d, target);
  if (t) {
    d.topLevel.erase(std::remove(d.topLevel.begin(), d.topLevel.end(), target), d.topLevel.end());
    // The activated window goes to the front of the list, which is the top of the z-order.
    d.topLevel.insert(d.topLevel.begin(), target);
  }
  Window* o = Find(d, old);
  // The other window is named only when it belongs to the same thread.
  bool sameThread = t && o && t->thread == o->thread;
  // t and o are not touched from here on: Send releases the lock and may leave them stale, which
  // is why sameThread was worked out beforehand.
  if (o)
    Send(lock, old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
         reinterpret_cast<LPARAM>(sameThread ? target : nullptr));
  if (Find(d, target) && d.active == target)
    Send(lock, target, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(sameThread ? old : nullptr));
  // The focus lives in the active window; a window that did not take it leaves none.
  if (d.focus && d.active == target && (!target || TopLevelOf(d, d.focus) != target))
    MoveFocus(lock, nullptr);
  // Comes last, once the activation messages are out and the focus is settled.
  if (target && d.active == target) AnswerDialogWindow(lock, target);
}

// Activate and MoveFocus call each other. The recursion ends because Activate passes only nullptr,
// which skips the activation step here.
void MoveFocus(Lock& lock, HWND target) {
  Desktop& d = State();
  if (target) {
    HWND top = TopLevelOf(d, target);
    Window* t = Find(d, top);
    if (t && !t->messageOnly && d.active != top) Activate(lock, top, WA_ACTIVE);
    if (!Find(d, target)) return;
  }
  // Read after Activate, which may itself have cleared or moved the focus.
  HWND old = d.focus;
  if (old == target) return;
  // Stored before WM_KILLFOCUS, so a handler calling GetFocus no longer sees the old window. If
  // that handler moves the focus elsewhere, target gets no WM_SETFOCUS from this call.
  d.focus = target;
  if (Find(d, old)) Send(lock, old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
  if (target && d.focus == target && Find(d, target))
    Send(lock, target, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

HWND NextActive(Desktop& d, HWND leaving) {
  Window* w = Find(d, leaving);
  Window* owner = w ? Find(d, w->owner) : nullptr;
  // An owner that is being destroyed takes its owned windows with it; DestroyLocked has marked it
  // by then, so activation goes to no window rather than back to the owner.
  if (owner && !owner->destroying && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED))
    return owner->handle;
  return nullptr;
}

// Returns whether the window was visible before, not whether the call worked: showing a hidden
// window gives FALSE.
BOOL ShowWindowLocked(Lock& lock, HWND hwnd, int cmd) {
  Desktop& d = State();
  Window* w = Find(d, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  if (!show) w->dialogAnswered = false;  // a dialog shown again is asked again
  // Worked out before WM_SHOWWINDOW, after which w may be stale.
  bool topLevel = !w->parent && !w->messageOnly;
  if (show != wasVisible) {
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    Send(lock, hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  }
  // These commands still make the window visible but leave activation alone. SW_SHOW on a window
  // already visible sends no WM_SHOWWINDOW, yet still activates it.
  bool activating = cmd != SW_HIDE && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                    cmd != SW_SHOWNA && cmd != SW_MINIMIZE;
  if (topLevel && activating && Find(d, hwnd)) Activate(lock, hwnd, WA_ACTIVE);
  if (topLevel && !show && d.active == hwnd) Activate(lock, NextActive(d, hwnd), WA_ACTIVE);
  // Only for child windows: for an active top-level window, the Activate call above already deals
  // with the focus.
  if (!show && d.focus && IsInside(d, hwnd, d.focus) && !topLevel) MoveFocus(lock, nullptr);
  return wasVisible;
}

}  // namespace winsim::desktop

namespace {

bool OnThisThread(Desktop& d, HWND hwnd) {
  Window* w = Find(d, hwnd);
  return w && w->thread == GetCurrentThreadId();
}

}  // namespace

WINSIM_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  Desktop& d = State();
  Lock lock(d.mutex);
  return ShowWindowLocked(lock, hWnd, nCmdShow);
}

WINSIM_API HWND WINAPI GetFocus() {
  Desktop& d = State();
  Lock lock(d.mutex);
  // The desktop has one focus window for all threads; a thread that does not own it is told there
  // is none.
  return OnThisThread(d, d.focus) ? d.focus : nullptr;
}

WINSIM_API HWND WINAPI SetFocus(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  if (hWnd && !Find(d, hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hWnd && !OnThisThread(d, hWnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Read before MoveFocus changes it. The result is nullptr both on failure and when this thread
  // had no focus window.
  HWND previous = OnThisThread(d, d.focus) ? d.focus : nullptr;
  MoveFocus(lock, hWnd);
  return previous;
}

WINSIM_API HWND WINAPI GetActiveWindow() {
  Desktop& d = State();
  Lock lock(d.mutex);
  return OnThisThread(d, d.active) ? d.active : nullptr;
}

WINSIM_API HWND WINAPI SetActiveWindow(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  // A child handle activates its top-level window, and nullptr leaves no window active.
  HWND top = hWnd ? TopLevelOf(d, hWnd) : nullptr;
  Window* w = Find(d, top);
  if (hWnd && (!w || w->messageOnly)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hWnd && !OnThisThread(d, top)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HWND previous = OnThisThread(d, d.active) ? d.active : nullptr;
  Activate(lock, top, WA_ACTIVE);
  return previous;
}

WINSIM_API HWND WINAPI GetForegroundWindow() {
  Desktop& d = State();
  Lock lock(d.mutex);
  // Unlike GetActiveWindow, this answers for a window of any thread.
  return d.active;
}

WINSIM_API BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  HWND top = TopLevelOf(d, hWnd);
  Window* w = Find(d, top);
  if (!w || w->messageOnly) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // There is no thread check as in SetActiveWindow, so a window of another thread can be
  // activated.
  Activate(lock, top, WA_ACTIVE);
  return TRUE;
}

namespace winsim::control {

void ClickActivate(HWND hwnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  HWND top = TopLevelOf(d, hwnd);
  Window* w = Find(d, top);
  if (!w || w->messageOnly) return;
  // Activation goes first, with its own code: left to MoveFocus, the window would be told
  // WA_ACTIVE instead of WA_CLICKACTIVE.
  Activate(lock, top, WA_CLICKACTIVE);
  if (Find(d, hwnd)) MoveFocus(lock, hwnd);
}

}  // namespace winsim::control
