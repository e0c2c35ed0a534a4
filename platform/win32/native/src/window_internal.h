// winsim desktop: the state of windows, queues, hooks, timers and keys shared by the desktop sources.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "winsim/control.h"
#include "winsim/hook.h"
#include "winsim/kernel.h"
#include "winsim/window.h"

namespace winsim::desktop {

struct WindowClass {
  std::string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  int windows = 0;
};

struct Window {
  HWND handle = nullptr;
  std::string className;
  ATOM atom = 0;
  std::string text;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;   // top-level windows only
  bool messageOnly = false;
  std::vector<HWND> children;  // z-order, top first (= creation order)
  DWORD thread = 0;
  HINSTANCE instance = nullptr;
  std::vector<unsigned char> extra;
  bool destroying = false;
  bool dialogAnswered = false;  // a dialog window is recorded and answered once per showing
};

// A key event waiting in a thread's queue; `vk` is the left/right key behind the message's generic code.
struct InputEvent {
  MSG msg{};
  UINT vk = 0;
  bool up = false;
  uint64_t serial = 0;
};

struct ThreadState {
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  bool quit = false;
  int quitCode = 0;
  BYTE keys[256] = {};  // 0x80 down, 0x01 toggled: as of the key messages taken from the queue
};

struct Hook {
  HHOOK handle = nullptr;
  int kind = 0;
  HOOKPROC proc = nullptr;
  DWORD thread = 0;  // 0: every thread
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  DWORD thread = 0;
  UINT elapse = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

struct Desktop {
  std::mutex mutex;
  std::condition_variable queueChanged;

  std::map<uintptr_t, Window> windows;
  std::vector<HWND> topLevel;                  // z-order, top first
  std::vector<HWND> messageOnly;               // creation order
  std::map<std::string, WindowClass> classes;  // by lower-case name
  std::map<DWORD, ThreadState> threads;
  std::vector<Hook> hooks;  // install order
  std::vector<Timer> timers;
  HWND active = nullptr;
  HWND focus = nullptr;

  uint64_t clock = 0;
  BYTE asyncKeys[256] = {};
  bool pressedSinceQuery[256] = {};
  uint64_t nextInputSerial = 1;

  bool logging = false;
  std::vector<control::MessageRecord> log;

  // Handles keep counting across resets, so a stale handle never names a new object.
  uintptr_t nextWindow = 0x00010010;
  uintptr_t nextHook = 0x00030010;
  ATOM nextAtom = 0xC000;
  UINT_PTR nextTimerId = 0x00010000;
};

using Lock = std::unique_lock<std::mutex>;

Desktop& State();

// The helpers below expect the desktop's lock to be held; those taking a Lock release it while a
// window procedure, hook or timer procedure runs, so the pointers they return are stale afterwards.
Window* Find(Desktop& d, HWND hwnd);
ThreadState& Thread(Desktop& d, DWORD threadId);
HWND TopLevelOf(Desktop& d, HWND hwnd);
bool IsInside(Desktop& d, HWND ancestor, HWND hwnd);  // hwnd is ancestor or one of its descendants
std::string Lower(const std::string& text);           // Windows-1252 letters

// Class names may be passed as atoms: a value below 0x10000 in place of the pointer.
inline bool IsAtom(LPCSTR name) {
  return reinterpret_cast<uintptr_t>(name) < 0x10000;
}
WindowClass* LookUpClass(Desktop& d, LPCSTR name);  // a name or an atom; system classes are made on demand
// The system classes "Button" and "Static" (system_classes.cpp): their procedure, or nullptr.
WNDPROC SystemClassProc(const std::string& lowerName);
// Destroys a window of the calling thread with its owned windows and children (sends the messages).
void DestroyLocked(Lock& lock, HWND hwnd);

LRESULT Send(Lock& lock, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void Record(Desktop& d, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool sent);
// Runs the hook chain of `kind` for `thread` (its hooks, then global ones); 0 when there is none.
LRESULT RunHooks(Lock& lock, int kind, DWORD thread, int code, WPARAM wParam, LPARAM lParam);
bool HasHooks(Desktop& d, int kind, DWORD thread);

// Activation and focus. `how` is WA_ACTIVE or WA_CLICKACTIVE.
void Activate(Lock& lock, HWND target, WORD how);
void MoveFocus(Lock& lock, HWND target);
// The window that takes activation when `leaving` stops being active: its owner when usable, else none.
HWND NextActive(Desktop& d, HWND leaving);
BOOL ShowWindowLocked(Lock& lock, HWND hwnd, int cmd);
// Records and answers a dialog window that has just been activated (winsim/control/system.h).
void AnswerDialogWindow(Lock& lock, HWND hwnd);

// Takes (or peeks) the next message of the calling thread, as PeekMessage does; false when none.
bool Retrieve(Lock& lock, MSG* out, HWND filter, UINT first, UINT last, bool remove, bool leaveQuit);
// The thread's key state after taking a key message.
void ApplyKeyEvent(BYTE* keys, UINT vk, bool up, bool repeat);
// The earliest due time of the thread's timers (UINT64_MAX when it has none).
uint64_t NextTimerDue(Desktop& d, DWORD thread);
void RemoveWindowTimers(Desktop& d, HWND hwnd);

}  // namespace winsim::desktop
