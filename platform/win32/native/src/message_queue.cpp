// winsim desktop: the thread message queue (posting, GetMessage, PeekMessage, TranslateMessage, the pump).
#include <chrono>

#include "window_internal.h"

using namespace winsim::desktop;

namespace {

// Fills and empties each thread's message queue. Posting calls append to a thread's posted list
// and wake the waiters; Retrieve is the one place that takes messages out, and GetMessageA,
// PeekMessageA and PumpMessages are built on it. It looks at posted messages first, then the quit
// flag, key input and due timers. Time is virtual: GetMessageA moves the desktop clock on to the
// next timer instead of sleeping until then. TranslateMessage belongs between retrieval and
// dispatch, since it reads the key state that retrieval has just updated.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool InRange(UINT message, UINT first, UINT last) {
  // Two zeros mean no filter; otherwise both ends are included.
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool WindowMatches(Desktop& d, HWND filter, HWND hwnd) {
  if (!filter) return true;
  // The handle -1 asks for messages that belong to no window; a real handle also accepts what
  // IsInside places within that window.
  if (filter == kThreadOnly) return hwnd == nullptr;
  return hwnd && IsInside(d, filter, hwnd);
}

MSG MakeMessage(Desktop& d, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = static_cast<DWORD>(d.clock);
  return msg;
}

bool ValidFilter(Desktop& d, HWND filter) {
  if (!filter || filter == kThreadOnly || Find(d, filter)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// The character a key makes with the thread's current Shift, Ctrl and Caps Lock state (US layout); 0: none.
WPARAM CharacterOf(const BYTE* keys, WPARAM vk) {
  bool shift = keys[VK_SHIFT] & 0x80;
  bool ctrl = keys[VK_CONTROL] & 0x80;
  bool alt = keys[VK_MENU] & 0x80;
  bool caps = keys[VK_CAPITAL] & 0x01;
  if (ctrl && alt) return 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives a control character: Ctrl+C is 67 - 65 + 1 = 3.
    if (ctrl) return vk - 'A' + 1;
    // Shift and Caps Lock cancel each other, so both together give the small letter.
    return (shift != caps) ? vk : vk + ('a' - 'A');
  }
  if (ctrl) return 0;
  // The string is indexed by digit: Shift+2 reads entry 2, '@'.
  if (vk >= '0' && vk <= '9') return shift ? static_cast<WPARAM>(")!@#$%^&*("[vk - '0']) : vk;
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return '\r';
    case VK_ESCAPE:
      return 0x1B;
    case VK_TAB:
      return '\t';
    case VK_BACK:
      return 0x08;
    default:
      return 0;
  }
}

}  // namespace

namespace winsim::desktop {

// Call with the lock held. It is released while keyboard hooks run, so references into the desktop
// taken before a hook must not be used after it. With remove false the message found stays queued;
// with leaveQuit true a pending quit is neither reported nor cleared.
bool Retrieve(Lock& lock, MSG* out, HWND filter, UINT first, UINT last, bool remove, bool leaveQuit) {
  Desktop& d = State();
  DWORD self = GetCurrentThreadId();
  {
    ThreadState& ts = Thread(d, self);
    for (auto it = ts.posted.begin(); it != ts.posted.end(); ++it) {
      if (WindowMatches(d, filter, it->hwnd) && InRange(it->message, first, last)) {
        *out = *it;
        if (remove) ts.posted.erase(it);
        return true;
      }
    }
    // Quit is a flag rather than a queued message, so posted messages that pass the filter are
    // delivered before it.
    if (ts.quit && !leaveQuit && InRange(WM_QUIT, first, last)) {
      *out = MakeMessage(d, nullptr, WM_QUIT, static_cast<WPARAM>(ts.quitCode), 0);
      if (remove) ts.quit = false;
      return true;
    }
  }
  // Key messages: the thread's keyboard hooks see each one as it is taken and may discard it.
  for (;;) {
    ThreadState& ts = Thread(d, self);
    const InputEvent* event = nullptr;
    for (const InputEvent& e : ts.input)
      if (WindowMatches(d, filter, e.msg.hwnd) && InRange(e.msg.message, first, last)) {
        event = &e;
        break;
      }
    if (!event) break;
    // A copy, because a hook may change the input list and leave the pointer dangling.
    InputEvent taken = *event;
    LRESULT discard = 0;
    if (HasHooks(d, WH_KEYBOARD, self))
      discard = RunHooks(lock, WH_KEYBOARD, self, remove ? HC_ACTION : HC_NOREMOVE, taken.msg.wParam,
                         taken.msg.lParam);
    ThreadState& after = Thread(d, self);
    // Searched by serial, as the list may have changed during the hook.
    auto it = after.input.begin();
    while (it != after.input.end() && it->serial != taken.serial) ++it;
    if (it == after.input.end()) continue;  // a hook took it already
    if (discard) {
      // A discarded key is dropped even when the caller only peeks, and the thread's key table
      // does not change.
      after.input.erase(it);
      continue;
    }
    if (remove) {
      after.input.erase(it);
      // The thread's key state moves on only here, in step with the messages it takes. Bit 30 of a
      // key-down marks a repeat, which must not flip the toggle bit again.
      ApplyKeyEvent(after.keys, taken.vk, taken.up, (taken.msg.lParam & (1L << 30)) != 0);
    }
    *out = taken.msg;
    return true;
  }
  // Due timers, the earliest first; periods that passed unread give one message.
  if (InRange(WM_TIMER, first, last)) {
    Timer* due = nullptr;
    for (Timer& t : d.timers)
      if (t.thread == self && t.due <= d.clock && WindowMatches(d, filter, t.hwnd) &&
          (!due || t.due < due->due))
        due = &t;
    if (due) {
      *out = MakeMessage(d, due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
      // Moves to the first period after the current time: due at 100 with a period of 50 and the
      // clock at 230, it adds (130 / 50 + 1) * 50 = 150 and is next due at 250. The period must
      // not be 0.
      if (remove) due->due += ((d.clock - due->due) / due->elapse + 1) * due->elapse;
      return true;
    }
  }
  return false;
}

}  // namespace winsim::desktop

WINSIM_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Desktop& d = State();
  Lock lock(d.mutex);
  DWORD thread = GetCurrentThreadId();
  if (hWnd) {
    Window* w = Find(d, hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The message goes to the thread that owns the window; without a window it goes to the
    // caller's own queue.
    thread = w->thread;
  }
  Thread(d, thread).posted.push_back(MakeMessage(d, hWnd, Msg, wParam, lParam));
  d.queueChanged.notify_all();
  return TRUE;
}

WINSIM_API BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Thread(d, GetCurrentThreadId());
  auto it = d.threads.find(idThread);
  if (it == d.threads.end()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  it->second.posted.push_back(MakeMessage(d, nullptr, Msg, wParam, lParam));
  d.queueChanged.notify_all();
  return TRUE;
}

// Only marks the thread; Retrieve makes the WM_QUIT message with this exit code when it gets that
// far.
WINSIM_API void WINAPI PostQuitMessage(int nExitCode) {
  Desktop& d = State();
  Lock lock(d.mutex);
  ThreadState& ts = Thread(d, GetCurrentThreadId());
  ts.quit = true;
  ts.quitCode = nExitCode;
}

WINSIM_API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                    UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Desktop& d = State();
  Lock lock(d.mutex);
  if (!ValidFilter(d, hWnd)) return FALSE;
  return Retrieve(lock, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, false);
}

WINSIM_API BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // -1 reports an error, because 0 is the answer for WM_QUIT.
    return -1;
  }
  Desktop& d = State();
  Lock lock(d.mutex);
  if (!ValidFilter(d, hWnd)) return -1;
  bool waited = false;
  for (;;) {
    if (Retrieve(lock, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, false))
      return lpMsg->message != WM_QUIT;
    // Waiting lets virtual time pass up to the thread's next timer.
    uint64_t next = NextTimerDue(d, GetCurrentThreadId());
    if (next != UINT64_MAX && InRange(WM_TIMER, wMsgFilterMin, wMsgFilterMax)) {
      // Jumps to the timer without sleeping: with the clock at 1000 and a timer due at 1500, the
      // clock becomes 1500 and the next round delivers WM_TIMER.
      if (next > d.clock) d.clock = next;
      continue;
    }
    // After one wait of at most a second and one more look, the call gives up, so an empty queue
    // does not block the thread for good.
    if (waited) {
      SetLastError(ERROR_TIMEOUT);
      return -1;
    }
    d.queueChanged.wait_for(lock, std::chrono::seconds(1));
    waited = true;
  }
}

WINSIM_API BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  UINT m = lpMsg->message;
  if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
  // A release makes no character but still counts as a key message.
  if (m == WM_KEYUP || m == WM_SYSKEYUP) return TRUE;
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Find(d, lpMsg->hwnd);
  if (!w) return TRUE;
  WPARAM ch = CharacterOf(Thread(d, GetCurrentThreadId()).keys, lpMsg->wParam);
  if (ch) {
    UINT charMessage = m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Put at the front, so the character is read before messages that were posted earlier.
    Thread(d, w->thread).posted.push_front(MakeMessage(d, lpMsg->hwnd, charMessage, ch, lpMsg->lParam));
  }
  return TRUE;
}

namespace winsim::control {

// Runs until nothing is retrievable or the limit is reached, and returns the number dispatched. A
// pending quit is left for the program's own loop.
int PumpMessages() {
  int dispatched = 0;
  // A window that posts to itself for every message it gets would never let the queue empty.
  constexpr int kLimit = 100000;
  while (dispatched < kLimit) {
    MSG msg;
    {
      // This block ends the lock before translating and dispatching, which take it themselves.
      Desktop& d = State();
      Lock lock(d.mutex);
      if (!Retrieve(lock, &msg, nullptr, 0, 0, true, true)) break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++dispatched;
  }
  return dispatched;
}

}  // namespace winsim::control
