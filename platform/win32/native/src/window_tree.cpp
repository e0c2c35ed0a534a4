// winsim desktop: window relations, search, text, window longs, enabling and the default window procedure.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "window_internal.h"

using namespace winsim::desktop;

namespace {

// Implements the window calls of the Win32 API on the shared desktop state. The queries and
// changes lock the desktop, resolve the handle to its Window entry and work on that entry; the
// helpers here expect the lock to be held already. The text calls work differently: they check the
// handle, let the lock go and send a message, so a window's own procedure can answer, and
// DefWindowProcA supplies the stored text when that procedure passes the message on. The window
// long calls share one accessor that reads and optionally replaces a value.
Window* Valid(Desktop& d, HWND hwnd) {
  Window* w = Find(d, hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Returns the list that holds w itself. A non-null parent must still be in the map, because its
// entry is dereferenced at once. The pointer refers into the desktop, so use it only under the
// lock.
const std::vector<HWND>* Siblings(Desktop& d, const Window& w) {
  if (w.parent) return &Find(d, w.parent)->children;
  return w.messageOnly ? &d.messageOnly : &d.topLevel;
}

// `lowerName` is Lower(name), made once for a whole search.
bool ClassMatches(const Window& w, LPCSTR name, const std::string& lowerName) {
  if (!name) return true;
  // An atom is a number carried in the pointer, so it must be compared as a number and never read
  // as text.
  if (IsAtom(name)) return w.atom == reinterpret_cast<uintptr_t>(name);
  return Lower(w.className) == lowerName;
}

HWND OwnerOrParent(const Window& w) {
  return w.parent ? w.parent : w.owner;
}

}  // namespace

WINSIM_API BOOL WINAPI IsWindow(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  // Uses Find rather than Valid, so asking about a dead handle leaves the last error alone.
  return Find(d, hWnd) != nullptr;
}

WINSIM_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  // IsInside counts a window as inside itself, hence the separate test that the two handles
  // differ.
  return hWnd != hWndParent && Find(d, hWndParent) && IsInside(d, hWndParent, hWnd);
}

WINSIM_API HWND WINAPI GetParent(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Valid(d, hWnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  // An owner is reported for popups only; an owned window without WS_POPUP gets null here.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

WINSIM_API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Valid(d, hwnd);
  if (!w) return nullptr;
  switch (gaFlags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      return TopLevelOf(d, hwnd);
    case GA_ROOTOWNER: {
      HWND root = TopLevelOf(d, hwnd);
      // Each step goes from a popup to its owner and stops at a window that is no popup or whose
      // owner is gone. For a child in popup P owned by main window M, root is first P, then M,
      // where the walk ends if M is no popup.
      for (Window* r = Find(d, root); r && (r->style & WS_POPUP) && Find(d, r->owner); r = Find(d, root))
        root = r->owner;
      return root;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

WINSIM_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Valid(d, hWnd);
  if (!w) return nullptr;
  // Children and owner come from the entry itself, so they are answered before the sibling list is
  // needed.
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return w->owner;
  const std::vector<HWND>& list = *Siblings(d, *w);
  // A window must be present in its sibling list: front(), back() and the steps from this position
  // depend on it. In a list A, B, C, the next of B is C and the next of C is null.
  auto at = std::find(list.begin(), list.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST:
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
      return at + 1 < list.end() ? *(at + 1) : nullptr;
    case GW_HWNDPREV:
      return at > list.begin() ? *(at - 1) : nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

WINSIM_API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                     LPCSTR lpszWindow) {
  Desktop& d = State();
  Lock lock(d.mutex);
  const std::vector<HWND>* list = &d.topLevel;
  if (hWndParent == HWND_MESSAGE) {
    list = &d.messageOnly;
  } else if (hWndParent) {
    Window* parent = Valid(d, hWndParent);
    if (!parent) return nullptr;
    list = &parent->children;
  }
  auto it = list->begin();
  if (hWndChildAfter) {
    // The search resumes behind this window, so passing the last result back in finds the next
    // match. The window must belong to the list chosen above, otherwise the call fails.
    it = std::find(list->begin(), list->end(), hWndChildAfter);
    if (it == list->end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    ++it;
  }
  // Stays empty for a null class or an atom; ClassMatches decides both cases before it looks at
  // this string.
  std::string lowerClass = lpszClass && !IsAtom(lpszClass) ? Lower(lpszClass) : "";
  std::string lowerTitle = lpszWindow ? Lower(lpszWindow) : "";
  for (; it != list->end(); ++it) {
    Window* w = Find(d, *it);
    // Titles are compared with the stored text, without sending WM_GETTEXT, so no window procedure
    // runs during the search.
    if (w && ClassMatches(*w, lpszClass, lowerClass) && (!lpszWindow || Lower(w->text) == lowerTitle))
      return *it;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

WINSIM_API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

WINSIM_API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Valid(d, hWnd);
  if (!w) return 0;
  // The process reported is the calling one, whichever window is asked about. For an invalid
  // handle the output is left unwritten.
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return w->thread;
}

WINSIM_API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  // Emptied before any check, so the caller has a terminated string even when the handle is
  // invalid.
  if (lpString && nMaxCount > 0) *lpString = '\0';
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!lpString || nMaxCount <= 0) return 0;
  return static_cast<int>(
      SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

WINSIM_API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The result is the window procedure's answer to WM_SETTEXT, so a procedure that returns 0 makes
  // the call report failure.
  return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0;
}

WINSIM_API int WINAPI GetWindowTextLengthA(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// size: sizeof(LONG_PTR) or sizeof(LONG); reads and optionally replaces one window value.
bool AccessLong(HWND hWnd, int index, size_t size, const LONG_PTR* newValue, LONG_PTR* oldValue) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Valid(d, hWnd);
  if (!w) return false;
  // Hands out the old value before overwriting it. The generic parameter lets one lambda serve
  // fields of different types, casting the new value to each field's own type.
  auto swap = [&](auto& field) {
    *oldValue = static_cast<LONG_PTR>(field);
    if (newValue) field = static_cast<std::remove_reference_t<decltype(field)>>(*newValue);
  };
  switch (index) {
    case GWLP_WNDPROC: {
      *oldValue = reinterpret_cast<LONG_PTR>(w->proc);
      if (newValue) w->proc = reinterpret_cast<WNDPROC>(*newValue);
      return true;
    }
    case GWLP_HINSTANCE: {
      *oldValue = reinterpret_cast<LONG_PTR>(w->instance);
      if (newValue) w->instance = reinterpret_cast<HINSTANCE>(*newValue);
      return true;
    }
    case GWLP_HWNDPARENT: {
      *oldValue = reinterpret_cast<LONG_PTR>(OwnerOrParent(*w));
      // A child keeps its parent and the new value is ignored. For other windows the owner becomes
      // the top-level window above the given handle, or null if that handle is unknown.
      if (newValue && !w->parent) w->owner = TopLevelOf(d, reinterpret_cast<HWND>(*newValue));
      return true;
    }
    case GWLP_ID:
      swap(w->id);
      return true;
    case GWL_STYLE:
      swap(w->style);
      return true;
    case GWL_EXSTYLE:
      swap(w->exStyle);
      return true;
    case GWLP_USERDATA:
      swap(w->userData);
      return true;
    default:
      break;
  }
  // Other indexes are byte offsets into the extra bytes. The negative test comes first because the
  // cast would turn -1 into a huge number. With 8 extra bytes and a size of 4, offset 4 passes (4
  // + 4 = 8) and offset 5 fails.
  if (index < 0 || static_cast<size_t>(index) + size > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  // Offsets need not be aligned, hence memcpy. Where LONG_PTR and LONG have the same size, this
  // branch serves both.
  if (size == sizeof(LONG_PTR)) {
    LONG_PTR value;
    std::memcpy(&value, w->extra.data() + index, size);
    *oldValue = value;
    if (newValue) std::memcpy(w->extra.data() + index, newValue, size);
  } else {
    LONG value;
    std::memcpy(&value, w->extra.data() + index, size);
    *oldValue = value;
    if (newValue) {
      auto narrow = static_cast<LONG>(*newValue);
      std::memcpy(w->extra.data() + index, &narrow, size);
    }
  }
  return true;
}

}  // namespace

WINSIM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
  LONG_PTR old = 0;
  // A result of 0 can be a stored 0 or a failure; only the failure sets the last error.
  return AccessLong(hWnd, nIndex, sizeof(LONG_PTR), nullptr, &old) ? old : 0;
}

WINSIM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  LONG_PTR old = 0;
  return AccessLong(hWnd, nIndex, sizeof(LONG_PTR), &dwNewLong, &old) ? old : 0;
}

WINSIM_API LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
  LONG_PTR old = 0;
  return AccessLong(hWnd, nIndex, sizeof(LONG), nullptr, &old) ? static_cast<LONG>(old) : 0;
}

WINSIM_API LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  LONG_PTR old = 0;
  LONG_PTR value = dwNewLong;
  // Style bits are unsigned. With a 64-bit LONG_PTR, WS_POPUP (0x80000000) would otherwise be
  // sign-extended to 0xFFFFFFFF80000000; going through DWORD keeps the upper half zero.
  if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE)
    value = static_cast<LONG_PTR>(static_cast<DWORD>(dwNewLong));
  return AccessLong(hWnd, nIndex, sizeof(LONG), &value, &old) ? static_cast<LONG>(old) : 0;
}

WINSIM_API LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                          LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

WINSIM_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Find(d, hWnd);
  if (!w) return 0;
  switch (Msg) {
    case WM_NCCREATE:
      // Window creation is abandoned when WM_NCCREATE is answered with 0, so the default must be
      // TRUE.
      return TRUE;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      // wParam counts the terminator too. For "Hello" and a wParam of 4, n is 3: "Hel" and a null
      // are written and 3 is returned. The zero test above keeps wParam - 1 from wrapping round.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      auto* buffer = reinterpret_cast<LPSTR>(lParam);
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      // A window is destroyed only on the thread it belongs to; elsewhere WM_CLOSE has no effect.
      if (w->thread == GetCurrentThreadId()) DestroyLocked(lock, hWnd);
      return 0;
    case WM_ACTIVATE:
      // The high word is non-zero for a minimised window, which is activated without receiving the
      // focus.
      if (LOWORD(wParam) != WA_INACTIVE && !w->parent && !HIWORD(wParam)) MoveFocus(lock, hWnd);
      return 0;
    default:
      return 0;
  }
}

WINSIM_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Valid(d, hWnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Nothing changes, so no WM_ENABLE is sent. Disabling a disabled window compares true with true
  // and returns TRUE: the result is the earlier state, not success.
  if (wasDisabled == !bEnable) return wasDisabled;
  if (bEnable)
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
  else
    w->style |= WS_DISABLED;
  // The style is already changed here, and the focus leaves the window before it hears of
  // WM_ENABLE.
  if (!bEnable && d.focus == hWnd) MoveFocus(lock, nullptr);
  Send(lock, hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled;
}

WINSIM_API BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Valid(d, hWnd);
  return w && !(w->style & WS_DISABLED);
}

WINSIM_API BOOL WINAPI IsWindowVisible(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  Window* w = Find(d, hWnd);
  if (!w) return FALSE;
  // A window is visible only if its whole parent chain is: a child with WS_VISIBLE in a hidden
  // parent gives FALSE.
  for (; w; w = Find(d, w->parent))
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}
