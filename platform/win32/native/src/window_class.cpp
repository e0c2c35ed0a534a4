// winsim desktop: window classes (RegisterClass, UnregisterClass, GetClassName).
#include <algorithm>
#include <cstring>

#include "window_internal.h"

using namespace winsim::desktop;

namespace {

// An atom no class holds, as Windows frees a class's atom when the class goes; 0 when all are taken.
ATOM NewAtom(Desktop& d) {
  constexpr unsigned kFirst = 0xC000, kCount = 0x10000 - kFirst;
  // The search starts at nextAtom and wraps within 0xC000 to 0xFFFF, 0x4000 values in all. With
  // nextAtom at 0xFFFE, tries 0 gives 0xFFFE, tries 1 gives 0xFFFF, and tries 2 gives offset
  // 0x4000 % 0x4000 = 0, so 0xC000.
  for (unsigned tries = 0; tries < kCount; ++tries) {
    const auto atom = static_cast<ATOM>(kFirst + (d.nextAtom - kFirst + tries) % kCount);
    bool taken = false;
    for (const auto& entry : d.classes) taken |= entry.second.atom == atom;
    if (taken) continue;
    // Moving on past the atom just given out keeps a freed one from coming back before the rest of
    // the range has had its turn.
    d.nextAtom = static_cast<ATOM>(atom == 0xFFFF ? kFirst : atom + 1);
    return atom;
  }
  return 0;
}

ATOM Register(UINT style, WNDPROC proc, int wndExtra, HINSTANCE instance, LPCSTR name) {
  // IsAtom must come before *name: an atom value is a small number, not an address that can be
  // read.
  if (!proc || !name || IsAtom(name) || !*name || wndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Desktop& d = State();
  Lock lock(d.mutex);
  std::string key = Lower(name);
  if (d.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The atom is taken before classes[key] inserts anything, so running out of atoms leaves no
  // half-filled class behind.
  const ATOM atom = NewAtom(d);
  if (!atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  WindowClass& c = d.classes[key];
  c.name = name;
  c.atom = atom;
  c.style = style;
  c.proc = proc;
  c.wndExtra = wndExtra;
  c.instance = instance;
  return c.atom;
}

}  // namespace

namespace winsim::desktop {

// Sets no last error on failure; the callers pick their own. The pointer is into the map and stays
// valid until that class is erased, so use it under the lock.
WindowClass* LookUpClass(Desktop& d, LPCSTR name) {
  if (!name) return nullptr;
  if (IsAtom(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, c] : d.classes)
      if (c.atom == atom) return &c;
    return nullptr;
  }
  const std::string key = Lower(name);
  auto it = d.classes.find(key);
  if (it != d.classes.end()) return &it->second;
  WNDPROC system = SystemClassProc(key);
  if (!system) return nullptr;
  const ATOM atom = NewAtom(d);
  if (!atom) return nullptr;
  WindowClass& c = d.classes[key];
  // This choice relies on SystemClassProc knowing only these two names; a third system class would
  // be called "Static" here.
  c.name = key == "button" ? "Button" : "Static";
  c.atom = atom;
  c.style = CS_GLOBALCLASS;
  c.proc = system;
  return &c;
}

}  // namespace winsim::desktop

WINSIM_API ATOM WINAPI RegisterClassA(const WNDCLASSA* c) {
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(c->style, c->lpfnWndProc, c->cbWndExtra, c->hInstance, c->lpszClassName);
}

WINSIM_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* c) {
  if (!c || c->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(c->style, c->lpfnWndProc, c->cbWndExtra, c->hInstance, c->lpszClassName);
}

WINSIM_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
  Desktop& d = State();
  Lock lock(d.mutex);
  WindowClass* c = LookUpClass(d, lpClassName);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowExA raises this count and Unlink lowers it, so a class outlives its windows.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The key comes from the stored name because lpClassName may be an atom.
  d.classes.erase(Lower(c->name));
  return TRUE;
}

WINSIM_API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Find(d, hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // nMaxCount is at least 1 here, so the subtraction cannot wrap. For "Button" and nMaxCount 4, n
  // is min(6, 3) = 3: the caller gets "But" and 3.
  size_t n = std::min(w->className.size(), static_cast<size_t>(nMaxCount - 1));
  std::memcpy(lpClassName, w->className.data(), n);
  lpClassName[n] = '\0';
  return static_cast<int>(n);
}
