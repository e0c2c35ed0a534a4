// The emulated desktop has no common controls: the host's own windows answer for them, nothing is drawn.
#include "sim/host/HostUi.h"

namespace sim {

struct HostUi::Impl {};

HostUi::HostUi(Simulator&, HostLog, Hooks) {}
HostUi::~HostUi() = default;

bool HostUi::Real() {
  return false;
}

void HostUi::AttachMain(HWND) {}
HWND HostUi::CreateListView(HWND) {
  return nullptr;
}
HWND HostUi::CreateTreeView(HWND) {
  return nullptr;
}
void HostUi::ContentCreated(HWND, HWND, HWND, HWND) {}
void HostUi::AttachMessageWindow(HWND, long) {}
void HostUi::Detach() {}
void HostUi::Refresh() {}
bool HostUi::Message(HWND, UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

}  // namespace sim
