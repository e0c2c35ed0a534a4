// The host on real Windows: real time, real message boxes, the process image as Windows started it.
#include "sim/host/HostPlatform.h"

namespace sim::hostplatform {

bool Emulated() {
  return false;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) return;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void PassTime(DWORD ms) {
  DWORD start = GetTickCount();
  PumpMessages();
  while (GetTickCount() - start < ms) {
    Sleep(5);
    PumpMessages();
  }
}

bool SetProcessImagePath(const std::string&) {
  return false;
}
bool SetRegistryFile(const std::string&) {
  return false;
}
bool QueueDialogAnswer(int) {
  return false;
}
std::vector<DialogRecord> Dialogs() {
  return {};
}

}  // namespace sim::hostplatform
