// The about box under Windows: real windows over a stand-in host window, answered by a CBT hook as the
// simulated host answers dialogs; prints what it saw and exits 1 when the host's state was not given back.
#include <winapi.h>

#include <cstdio>

#include "quillpost/qpAbout.h"
#include "quillpost/uConsts.h"

namespace {

// Set before the hook goes in, since Answer reads it to learn whether the host is disabled while a
// dialog is up.
HWND mainWindow = nullptr;
HHOOK hook = nullptr;
// Overwritten for each dialog Answer sees, so it speaks for the last one; main also asks for a
// count of exactly one.
bool disabledWhileOpen = false;
int dialogs = 0;

// Returning TRUE keeps the enumeration going; children without text are skipped in the output.
BOOL CALLBACK PrintText(HWND child, LPARAM) {
  char text[1024] = "";
  GetWindowTextA(child, text, sizeof text);
  char cls[64] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (*text) std::printf("  %s: %s\n", cls, text);
  return TRUE;
}

LRESULT CALLBACK Answer(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    // The hook is told of each activation in the thread, the host's too; the dialog frame style
    // singles out the dialogs.
    if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) {
      char caption[256] = "";
      GetWindowTextA(window, caption, sizeof caption);
      std::printf("dialog \"%s\"\n", caption);
      EnumChildWindows(window, &PrintText, 0);
      disabledWhileOpen = !IsWindowEnabled(mainWindow);
      ++dialogs;
      // Posted rather than sent: the hook runs inside the activation, so the click waits in the
      // queue until the dialog's own message loop takes it and closes the dialog.
      PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "AboutBoxHost";
  RegisterClassA(&wc);
  mainWindow = CreateWindowExA(0, "AboutBoxHost", "Outlook Express", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                               400, 300, nullptr, nullptr, wc.hInstance, nullptr);
  // A child holds the focus, so the last check can tell focus given back to the right window from
  // focus merely left on the host.
  HWND list = CreateWindowExA(0, "AboutBoxHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, mainWindow,
                              nullptr, wc.hInstance, nullptr);
  SetActiveWindow(mainWindow);
  SetFocus(list);
  vcl::Application().SetHandle(mainWindow);
  hook = SetWindowsHookExA(WH_CBT, &Answer, nullptr, GetCurrentThreadId());

  std::printf("version text: %s\n", quillpost::GetModuleVersionText().c_str());
  quillpost::TOptions options(quillpost::kOptionsKeyPath);
  std::printf("first start: %s\n", options.NotFirstStart() ? "no" : "yes");
  quillpost::ShowAboutBox(options);
  // Read before DestroyWindow, which would take away the very state being checked.
  const bool enabled = IsWindowEnabled(mainWindow), active = GetActiveWindow() == mainWindow,
             focus = GetFocus() == list;
  std::printf("dialogs answered: %d; host disabled while open: %s\n", dialogs,
              disabledWhileOpen ? "yes" : "no");
  std::printf("after: enabled %s, active %s, focus %s\n", enabled ? "yes" : "no", active ? "yes" : "no",
              focus ? "yes" : "no");
  UnhookWindowsHookEx(hook);
  DestroyWindow(mainWindow);
  return dialogs == 1 && disabledWhileOpen && enabled && active && focus ? 0 : 1;
}
