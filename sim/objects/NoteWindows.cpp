// The desktop windows (class ATH_Note) of message windows, so that activation and focus work on them.
#include <cstdint>

#include "State.h"

namespace sim {
namespace {

constexpr char kNoteClass[] = "ATH_Note";

// Closing the window the way the user does (WM_CLOSE) goes through the host's close, with its event.
LRESULT CALLBACK NoteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    auto* state = reinterpret_cast<SimulatorState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (state && state->FindWindow(static_cast<long>(reinterpret_cast<std::intptr_t>(hwnd)))) {
      try {
        state->CloseWindow(static_cast<long>(reinterpret_cast<std::intptr_t>(hwnd)));
        state->DeliverPending();
      } catch (...) {
        // Nothing unwinds through the window manager; the close went as far as it could.
      }
      return 0;
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

HWND CreateMessageWindow(SimulatorState& state, HWND owner, MsgWndKind kind, const std::u16string& subject) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &NoteProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kNoteClass;
  RegisterClassA(&wc);  // fails harmlessly when the class is there already
  std::u16string caption = subject.empty() ? u"(No Subject)" : subject;
  caption += kind == MsgWndKind::Compose ? u" - Compose" : u" - Message";
  HWND window =
      CreateWindowExA(0, kNoteClass, qp::com::WideToAnsi(caption).c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      0, 0, 640, 480, owner, nullptr, wc.hInstance, nullptr);
  if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  return window;
}

void DestroyMessageWindow(HWND window) {
  if (!IsWindow(window)) return;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

}  // namespace sim
