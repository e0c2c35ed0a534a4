// winsim desktop: timers on the virtual clock (SetTimer, KillTimer) and the test control's time steps.
#include <algorithm>

#include "window_internal.h"

using namespace winsim::desktop;

namespace winsim::desktop {

// Keeps the timers of all threads in one list and measures them against the desktop's clock, which
// AdvanceTime and RunFor move. SetTimer stores a due time, and NextTimerDue tells RunFor how far
// it may jump. AdvanceTime moves the clock in one step and wakes waiting threads, while RunFor
// halts at the calling thread's due times and pumps messages at each.
uint64_t NextTimerDue(Desktop& d, DWORD thread) {
  uint64_t next = UINT64_MAX;
  for (const Timer& t : d.timers)
    if (t.thread == thread) next = std::min(next, t.due);
  return next;
}

void RemoveWindowTimers(Desktop& d, HWND hwnd) {
  d.timers.erase(
      std::remove_if(d.timers.begin(), d.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
      d.timers.end());
}

}  // namespace winsim::desktop

WINSIM_API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  Desktop& d = State();
  Lock lock(d.mutex);
  DWORD self = GetCurrentThreadId();
  if (hWnd) {
    Window* w = Find(d, hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->thread != self) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  // An elapse of 0 becomes the minimum, so a new due time lies after the current clock.
  uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  // Setting a window timer again restarts it. Without a window, id 0 matches nothing, so each such
  // call adds a timer.
  auto it = std::find_if(d.timers.begin(), d.timers.end(), [&](const Timer& t) {
    return t.hwnd == hWnd && t.id == nIDEvent && (hWnd || (t.thread == self && nIDEvent != 0));
  });
  if (it == d.timers.end()) {
    Timer timer;
    timer.hwnd = hWnd;
    timer.id = hWnd ? nIDEvent : d.nextTimerId++;
    timer.thread = self;
    d.timers.push_back(timer);
    it = d.timers.end() - 1;
  }
  it->elapse = uElapse;
  it->proc = lpTimerFunc;
  it->due = d.clock + uElapse;
  Thread(d, self);
  // A window timer with id 0 still reports success.
  return it->id ? it->id : 1;
}

WINSIM_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  Desktop& d = State();
  Lock lock(d.mutex);
  if (hWnd && !Find(d, hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DWORD self = GetCurrentThreadId();
  auto it = std::find_if(d.timers.begin(), d.timers.end(), [&](const Timer& t) {
    return t.hwnd == hWnd && t.id == uIDEvent && (hWnd || t.thread == self);
  });
  if (it == d.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  d.timers.erase(it);
  return TRUE;
}

namespace winsim::control {

void AdvanceTime(DWORD ms) {
  Desktop& d = State();
  Lock lock(d.mutex);
  d.clock += ms;
  d.queueChanged.notify_all();
}

void RunFor(DWORD ms) {
  Desktop& d = State();
  uint64_t end;
  {
    Lock lock(d.mutex);
    end = d.clock + ms;
  }
  for (;;) {
    PumpMessages();
    Lock lock(d.mutex);
    uint64_t next = NextTimerDue(d, GetCurrentThreadId());
    // With the clock at 1000, ms 100 and a timer due at 1040, the clock stops at 1040 before
    // reaching 1100. A timer still due after the pump ends the loop, which would otherwise spin.
    if (next > end || next <= d.clock) {
      // A handler may have moved the clock past `end`; it must not go back.
      if (end > d.clock) d.clock = end;
      break;
    }
    d.clock = next;
  }
  PumpMessages();
}

}  // namespace winsim::control
