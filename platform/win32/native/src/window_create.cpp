// winsim desktop: creating and destroying windows (CreateWindowEx, DestroyWindow).
#include <algorithm>

#include "window_internal.h"

using namespace winsim::desktop;

namespace {

// Sends no messages: it only removes what refers to the window. The record is erased last because
// the steps above still read w.
void Unlink(Desktop& d, HWND hwnd) {
  auto drop = [hwnd](std::vector<HWND>& list) {
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
  };
  Window* w = Find(d, hwnd);
  if (!w) return;
  if (Window* parent = Find(d, w->parent)) drop(parent->children);
  // Dropping from both lists is harmless when the window is in neither, so its kind need not be
  // checked.
  drop(d.topLevel);
  drop(d.messageOnly);
  if (WindowClass* c = LookUpClass(d, w->className.c_str())) --c->windows;
  RemoveWindowTimers(d, hwnd);
  if (d.active == hwnd) d.active = nullptr;
  if (d.focus == hwnd) d.focus = nullptr;
  d.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
}

// WM_DESTROY to the window, then its children's destruction, then WM_NCDESTROY, then the record goes.
void DestroyTree(Lock& lock, HWND hwnd) {
  Desktop& d = State();
  Send(lock, hwnd, WM_DESTROY, 0, 0);
  // Both records are looked up afresh each turn, since the messages release the lock and a handler
  // may have destroyed either window. Each pass ends with the front child unlinked, which is what
  // lets the loop finish.
  for (;;) {
    Window* w = Find(d, hwnd);
    if (!w || w->children.empty()) break;
    HWND child = w->children.front();
    Window* c = Find(d, child);
    if (!c) break;
    // Marked before its messages go out, so a DestroyWindow on the child from a handler returns at
    // once in DestroyLocked.
    c->destroying = true;
    DestroyTree(lock, child);
    if (Find(d, child)) Unlink(d, child);  // never leave a child behind
  }
  Send(lock, hwnd, WM_NCDESTROY, 0, 0);
  Unlink(d, hwnd);
}

}  // namespace

namespace winsim::desktop {

void DestroyLocked(Lock& lock, HWND hwnd) {
  Desktop& d = State();
  Window* w = Find(d, hwnd);
  if (!w || w->destroying) return;
  // Set before the first message: a handler that destroys this window again ends at the check
  // above instead of recursing.
  w->destroying = true;
  bool topLevel = !w->parent;

  // Owned windows go first.
  for (;;) {
    // The search restarts from the top after each destruction because topLevel has changed by
    // then. Skipping windows already marked keeps it from picking the same one again.
    HWND owned = nullptr;
    for (HWND h : d.topLevel) {
      Window* o = Find(d, h);
      if (o && o->owner == hwnd && !o->destroying) {
        owned = h;
        break;
      }
    }
    if (!owned) break;
    DestroyLocked(lock, owned);
  }

  // Activation and focus move away while the record still exists, so the window still receives
  // WM_ACTIVATE and WM_KILLFOCUS before WM_DESTROY.
  if (topLevel && d.active == hwnd) Activate(lock, NextActive(d, hwnd), WA_ACTIVE);
  if (d.focus && IsInside(d, hwnd, d.focus)) MoveFocus(lock, nullptr);
  // Looked up again because the messages above may have removed the window. The bit is cleared
  // without a WM_SHOWWINDOW.
  if ((w = Find(d, hwnd))) w->style &= ~static_cast<DWORD>(WS_VISIBLE);
  DestroyTree(lock, hwnd);
}

}  // namespace winsim::desktop

WINSIM_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                       DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                                       HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  Desktop& d = State();
  Lock lock(d.mutex);
  WindowClass* cls = LookUpClass(d, lpClassName);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool messageOnly = hWndParent == HWND_MESSAGE;
  bool child = !messageOnly && (dwStyle & WS_CHILD);
  if (child && !hWndParent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // HWND_MESSAGE is a marker rather than a window in the map, so it is exempt from this check.
  if (hWndParent && !messageOnly && !Find(d, hWndParent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }

  auto hwnd = reinterpret_cast<HWND>(d.nextWindow);
  d.nextWindow += 4;
  Window& w = d.windows[reinterpret_cast<uintptr_t>(hwnd)];
  w.handle = hwnd;
  // Taken from the class, not the argument, which may be an atom or differ in case.
  w.className = cls->name;
  w.atom = cls->atom;
  w.text = lpWindowName ? lpWindowName : "";
  w.proc = cls->proc;
  // WS_VISIBLE is held back so that ShowWindowLocked below sees a hidden window becoming visible
  // and sends WM_SHOWWINDOW. The CREATESTRUCT still carries the style as asked for.
  w.style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
  w.exStyle = dwExStyle;
  w.thread = GetCurrentThreadId();
  w.instance = hInstance;
  w.extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  w.messageOnly = messageOnly;
  if (child) {
    w.parent = hWndParent;
    w.id = reinterpret_cast<LONG_PTR>(hMenu);
    Find(d, hWndParent)->children.push_back(hwnd);
  } else if (messageOnly) {
    d.messageOnly.push_back(hwnd);
  } else {
    // A child handle given as owner is replaced by its top-level window.
    w.owner = hWndParent ? TopLevelOf(d, hWndParent) : nullptr;
    d.topLevel.insert(d.topLevel.begin(), hwnd);
  }
  // Counted before the first Send releases the lock, so the class cannot be unregistered during
  // the creation messages. cls is not used after that.
  ++cls->windows;
  Thread(d, w.thread);

  CREATESTRUCTA cs{
      lpParam,      hInstance,   hMenu,    hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
      lpWindowName, lpClassName, dwExStyle};
  // WM_NCCREATE refuses with 0, WM_CREATE with -1. A WM_CREATE result of 0 therefore makes created
  // true.
  LRESULT created = Send(lock, hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs));
  if (created && Find(d, hwnd)) created = Send(lock, hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) != -1;
  if (!created || !Find(d, hwnd)) {
    DestroyLocked(lock, hwnd);
    return nullptr;
  }
  if (dwStyle & WS_VISIBLE) ShowWindowLocked(lock, hwnd, SW_SHOW);
  // Showing the window runs handlers too, and one of them may have destroyed it.
  return Find(d, hwnd) ? hwnd : nullptr;
}

WINSIM_API BOOL WINAPI DestroyWindow(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Find(d, hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DestroyLocked(lock, hWnd);
  return TRUE;
}
