// winsim desktop: the shared desktop state, its lookups, its reset and the test-control counts and log.
#include <algorithm>

#include "window_internal.h"

namespace winsim::desktop {

// Holds one process-wide desktop and the helpers that look things up in it. State() builds the
// desktop on first use; the helpers take it by reference and do no locking, so callers must
// already hold its mutex. The control functions lock it themselves for a single read or change. A
// reset handler, registered while the program initialises, empties the desktop in place, so
// references to it stay valid.
Desktop& State() {
  static Desktop desktop;
  return desktop;
}

Window* Find(Desktop& d, HWND hwnd) {
  auto it = d.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == d.windows.end() ? nullptr : &it->second;
}

ThreadState& Thread(Desktop& d, DWORD threadId) {
  return d.threads[threadId];
}

// Gives null when hwnd, or a parent met on the climb, is no longer in the map.
HWND TopLevelOf(Desktop& d, HWND hwnd) {
  Window* w = Find(d, hwnd);
  while (w && w->parent) {
    hwnd = w->parent;
    w = Find(d, hwnd);
  }
  return w ? hwnd : nullptr;
}

// The walk starts at hwnd itself, so a window counts as inside itself.
bool IsInside(Desktop& d, HWND ancestor, HWND hwnd) {
  for (Window* w = Find(d, hwnd); w; w = Find(d, w->parent))
    if (w->handle == ancestor) return true;
  return false;
}

std::string Lower(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    auto u = static_cast<unsigned char>(c);
    // 0xC0 to 0xDE are the accented Latin capitals, each 0x20 below its small letter: 0xC4 becomes
    // 0xE4. 0xD7 is the multiplication sign and must stay as it is.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = static_cast<char>(u + 0x20);
  }
  return result;
}

void Record(Desktop& d, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool sent) {
  if (d.logging) d.log.push_back({hwnd, message, wParam, lParam, sent});
}

namespace {

void ResetDesktop() {
  Desktop& d = State();
  Lock lock(d.mutex);
  d.windows.clear();
  d.topLevel.clear();
  d.messageOnly.clear();
  d.classes.clear();
  d.nextAtom = 0xC000;
  d.threads.clear();
  d.hooks.clear();
  d.timers.clear();
  d.active = nullptr;
  d.focus = nullptr;
  d.clock = 0;
  std::fill(std::begin(d.asyncKeys), std::end(d.asyncKeys), BYTE{0});
  std::fill(std::begin(d.pressedSinceQuery), std::end(d.pressedSinceQuery), false);
  d.logging = false;
  d.log.clear();
}

// The constant exists for its initialiser: the comma expression adds the handler, then yields
// true.
const bool registered = (control::AddResetHandler(&ResetDesktop), true);

}  // namespace
}  // namespace winsim::desktop

namespace winsim::control {
using namespace winsim::desktop;

void SetMessageLogging(bool on) {
  Desktop& d = State();
  Lock lock(d.mutex);
  // Switching logging off keeps the records already made.
  d.logging = on;
}

std::vector<MessageRecord> MessageLog() {
  Desktop& d = State();
  Lock lock(d.mutex);
  // The copy is made under the lock, so the caller can read it while new messages are recorded.
  return d.log;
}

void ClearMessageLog() {
  Desktop& d = State();
  Lock lock(d.mutex);
  d.log.clear();
}

std::size_t WindowCount() {
  Desktop& d = State();
  Lock lock(d.mutex);
  return d.windows.size();
}

std::size_t HookCount(int idHook) {
  Desktop& d = State();
  Lock lock(d.mutex);
  return static_cast<std::size_t>(
      std::count_if(d.hooks.begin(), d.hooks.end(), [&](const Hook& h) { return h.kind == idHook; }));
}

std::size_t TimerCount() {
  Desktop& d = State();
  Lock lock(d.mutex);
  return d.timers.size();
}

}  // namespace winsim::control
