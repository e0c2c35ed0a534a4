// winsim desktop: window hooks (SetWindowsHookEx, UnhookWindowsHookEx, CallNextHookEx, running a chain).
#include <algorithm>

#include "window_internal.h"

using namespace winsim::desktop;

namespace {

// One running chain: the hooks it had when it started (the most recent first) and the next one to call.
struct HookCall {
  // Handles are kept rather than Hook pointers, because d.hooks can grow or shrink while a hook
  // procedure runs with the lock released.
  std::vector<HHOOK> chain;
  size_t next = 0;
};
// A stack per thread: a hook that triggers another chain pushes a second frame, and the innermost
// chain is at the back.
thread_local std::vector<HookCall> running;

Hook* FindHook(Desktop& d, HHOOK handle) {
  for (Hook& h : d.hooks)
    if (h.handle == handle) return &h;
  return nullptr;
}

// Hooks bound to the given thread come before the global ones (thread 0), each group newest first.
// With global 4, thread hook 8 and global 12 installed in that order, the chain is 8, 12, 4. For
// thread 0 the first loop adds nothing, so global hooks are not listed twice.
std::vector<HHOOK> Chain(Desktop& d, int kind, DWORD thread) {
  std::vector<HHOOK> chain;
  for (auto it = d.hooks.rbegin(); it != d.hooks.rend(); ++it)
    if (it->kind == kind && it->thread == thread && thread != 0) chain.push_back(it->handle);
  for (auto it = d.hooks.rbegin(); it != d.hooks.rend(); ++it)
    if (it->kind == kind && it->thread == 0) chain.push_back(it->handle);
  return chain;
}

// Calls the next live hook of frame `frame`; the frame may move while the hook runs, so it is looked up by
// index.
LRESULT CallNext(Lock& lock, size_t frame, int code, WPARAM wParam, LPARAM lParam) {
  Desktop& d = State();
  while (running[frame].next < running[frame].chain.size()) {
    // The position advances before the procedure is called, so a CallNextHookEx made inside it
    // continues with the following hook instead of calling itself again.
    HHOOK handle = running[frame].chain[running[frame].next++];
    Hook* hook = FindHook(d, handle);
    if (!hook) continue;  // removed since the chain started
    // Copied while the lock is held: once it is released, another call may erase the hook and
    // leave the pointer dangling.
    HOOKPROC proc = hook->proc;
    lock.unlock();
    LRESULT result = proc(code, wParam, lParam);
    lock.lock();
    return result;
  }
  // The chain is used up; 0 also means "do not discard" to Retrieve.
  return 0;
}

}  // namespace

namespace winsim::desktop {

bool HasHooks(Desktop& d, int kind, DWORD thread) {
  return std::any_of(d.hooks.begin(), d.hooks.end(),
                     [&](const Hook& h) { return h.kind == kind && (h.thread == thread || h.thread == 0); });
}

// Must be entered with the lock held, and returns with it held, but the lock is released while a
// procedure runs. Only the first live hook is called from here; later ones run only if each
// procedure calls CallNextHookEx.
LRESULT RunHooks(Lock& lock, int kind, DWORD thread, int code, WPARAM wParam, LPARAM lParam) {
  Desktop& d = State();
  std::vector<HHOOK> chain = Chain(d, kind, thread);
  if (chain.empty()) return 0;
  running.push_back({std::move(chain), 0});
  // The destructor removes the frame after CallNext has produced its result, and also if a hook
  // throws.
  struct Pop {
    ~Pop() { running.pop_back(); }
  } pop;
  return CallNext(lock, running.size() - 1, code, wParam, lParam);
}

}  // namespace winsim::desktop

WINSIM_API HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
  if (idHook < WH_MIN || idHook > WH_MAX) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (idHook != WH_KEYBOARD && idHook != WH_CALLWNDPROCRET) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (!lpfn) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  if (dwThreadId == 0 && !hmod) {
    SetLastError(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  Desktop& d = State();
  Lock lock(d.mutex);
  DWORD self = GetCurrentThreadId();
  Thread(d, self);
  if (dwThreadId != 0 && !d.threads.count(dwThreadId)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Hook hook;
  hook.handle = reinterpret_cast<HHOOK>(d.nextHook);
  // Removing a hook does not give its number back, so a stale handle in a running chain does not
  // match the next hook installed.
  d.nextHook += 4;
  hook.kind = idHook;
  hook.proc = lpfn;
  hook.thread = dwThreadId;
  // Appending keeps the list in order of installation, which Chain relies on when it walks
  // backwards.
  d.hooks.push_back(hook);
  return hook.handle;
}

// Chains already running keep the handle; CallNext no longer finds it and moves on to the next.
WINSIM_API BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
  Desktop& d = State();
  Lock lock(d.mutex);
  auto it = std::find_if(d.hooks.begin(), d.hooks.end(), [&](const Hook& h) { return h.handle == hhk; });
  if (it == d.hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  d.hooks.erase(it);
  return TRUE;
}

// The handle argument is ignored: the position comes from this thread's innermost frame. Outside a
// running hook there is no frame, and the answer is 0.
WINSIM_API LRESULT WINAPI CallNextHookEx(HHOOK, int nCode, WPARAM wParam, LPARAM lParam) {
  if (running.empty()) return 0;
  Desktop& d = State();
  Lock lock(d.mutex);
  return CallNext(lock, running.size() - 1, nCode, wParam, lParam);
}
