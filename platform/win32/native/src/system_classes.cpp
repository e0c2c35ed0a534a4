// winsim desktop: the system window classes "Button" (BM_CLICK reports BN_CLICKED to the parent) and
// "Static", and the recording and answering of dialog windows.
#include "codepage.h"
#include "dialogs_internal.h"
#include "window_internal.h"

using namespace winsim::desktop;

namespace {

// Supplies the procedures behind the built-in window classes, finds controls by id and gets modal
// dialogs answered without a user. AnswerDialogWindow gathers a dialog's caption and child texts
// into a record, asks winsim::dialogs::Answer for a button id and posts it back as the WM_COMMAND
// a click would cause. Window data is read under the desktop mutex, which is released while the
// answer is fetched and posted.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == BM_CLICK) {
    HWND parent = GetParent(hwnd);
    if (parent && IsWindowEnabled(hwnd))
      SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetWindowLongA(hwnd, GWLP_ID), BN_CLICKED),
                   reinterpret_cast<LPARAM>(hwnd));
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Depth first, so a child "Save?" that holds "Yes" and "No" gives "Save? | Yes | No".
void CollectTexts(Desktop& d, const Window& w, std::string& out) {
  for (HWND child : w.children) {
    const Window* c = Find(d, child);
    if (!c) continue;
    if (!c->text.empty()) out += (out.empty() ? "" : " | ") + c->text;
    CollectTexts(d, *c, out);
  }
}

}  // namespace

namespace winsim::desktop {

WNDPROC SystemClassProc(const std::string& lowerName) {
  if (lowerName == "button") return &ButtonProc;
  if (lowerName == "static") return &StaticProc;
  return nullptr;
}

// Expects the lock held and returns with it held again; child and message-only windows are passed
// over.
void AnswerDialogWindow(Lock& lock, HWND hwnd) {
  Desktop& d = State();
  Window* w = Find(d, hwnd);
  if (!w || w->parent || w->messageOnly || w->dialogAnswered || !(w->exStyle & WS_EX_DLGMODALFRAME)) return;
  // Set before the lock is released, so that a second call meanwhile returns early.
  w->dialogAnswered = true;
  winsim::control::MessageBoxRecord record;
  record.owner = w->owner;
  record.caption = winsim::cp::AnsiToUtf8(w->text);
  std::string texts;
  CollectTexts(d, *w, texts);
  record.text = winsim::cp::AnsiToUtf8(texts);
  record.dialog = hwnd;
  // From here `w` may dangle, hence the IsWindow test; GetDlgItem also locks this mutex itself.
  lock.unlock();
  const int answer = winsim::dialogs::Answer(std::move(record));
  if (IsWindow(hwnd))
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, answer)));
  lock.lock();
}

}  // namespace winsim::desktop

WINSIM_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Desktop& d = State();
  Lock lock(d.mutex);
  const Window* w = Find(d, hDlg);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Direct children only, unlike CollectTexts.
  for (HWND child : w->children)
    if (const Window* c = Find(d, child); c && c->id == nIDDlgItem) return child;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

WINSIM_API int WINAPI GetDlgCtrlID(HWND hWnd) {
  Desktop& d = State();
  Lock lock(d.mutex);
  const Window* w = Find(d, hWnd);
  if (!w || !w->parent) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(w->id);
}
