// winsim desktop: the virtual clock behind GetTickCount and Sleep.
#include "window_internal.h"

using namespace winsim::desktop;

WINSIM_API DWORD WINAPI GetTickCount() {
  Desktop& d = State();
  Lock lock(d.mutex);
  return static_cast<DWORD>(d.clock);
}

// Sleeping lets virtual time pass; nothing is dispatched meanwhile.
WINSIM_API void WINAPI Sleep(DWORD dwMilliseconds) {
  winsim::control::AdvanceTime(dwMilliseconds);
}

namespace winsim::control {

DWORD CurrentTime() {
  return GetTickCount();
}

}  // namespace winsim::control
