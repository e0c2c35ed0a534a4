// The controls' windows on the emulation: nothing is drawn, windows are placed where asked.
#include "../ControlWindows.h"

namespace vcl::detail {

bool PlatformMessage(TControl&, UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

void ApplyFont(TControl&, HANDLE&) {}

void ReleaseFont(HANDLE&) {}

RECT TopLevelRect(DWORD, DWORD, int clientWidth, int clientHeight, bool) {
  return RECT{0, 0, clientWidth, clientHeight};
}

}  // namespace vcl::detail
