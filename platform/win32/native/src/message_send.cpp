// winsim desktop: calling window procedures (SendMessage with its WH_CALLWNDPROCRET hooks, DispatchMessage).
#include "window_internal.h"

using namespace winsim::desktop;

namespace winsim::desktop {

// Calls window procedures, either directly for a sent message or from a retrieved MSG. Both ways
// look the window up and record the message under the lock, then release it for the call, so that
// the procedure can use the desktop itself. Send takes the lock again afterwards to run the
// WH_CALLWNDPROCRET hooks and returns with it held; DispatchMessageA runs no such hooks.
LRESULT Send(Lock& lock, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Desktop& d = State();
  Window* w = Find(d, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Procedure and thread are copied now, as the window may be gone once the procedure returns.
  WNDPROC proc = w->proc;
  DWORD thread = w->thread;
  Record(d, hwnd, message, wParam, lParam, true);
  LRESULT result = 0;
  if (proc) {
    lock.unlock();
    result = proc(hwnd, message, wParam, lParam);
    lock.lock();
  }
  if (HasHooks(d, WH_CALLWNDPROCRET, thread)) {
    // Lives on the stack, so a hook may use it only during the call. Changing it does not alter
    // the answer, which is kept in result.
    CWPRETSTRUCT info{result, lParam, wParam, message, hwnd};
    RunHooks(lock, WH_CALLWNDPROCRET, thread, HC_ACTION, TRUE, reinterpret_cast<LPARAM>(&info));
  }
  return result;
}

}  // namespace winsim::desktop

WINSIM_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Desktop& d = State();
  Lock lock(d.mutex);
  return Send(lock, hWnd, Msg, wParam, lParam);
}

WINSIM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Nothing is converted: any text behind lParam reaches the procedure as it is.
  return SendMessageA(hWnd, Msg, wParam, lParam);
}

WINSIM_API LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  Desktop& d = State();
  Lock lock(d.mutex);
  // A WM_TIMER with an lParam goes to the timer's callback instead of the window; if the timer has
  // been removed since, nothing is called.
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // Only a TIMERPROC of a live timer is called, never an arbitrary address.
    auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    for (const Timer& t : d.timers) {
      if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam && t.proc == proc) {
        // The clock is read before the lock is released.
        DWORD now = static_cast<DWORD>(d.clock);
        lock.unlock();
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, now);
        return 0;
      }
    }
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  Window* w = Find(d, lpMsg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WNDPROC proc = w->proc;
  Record(d, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam, false);
  lock.unlock();
  return proc ? proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}
