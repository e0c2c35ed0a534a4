// winsim: the reset of every emulated subsystem, for tests that need a fresh system.
#include <vector>

#include "winsim/control.h"

namespace winsim::control {
namespace {
std::vector<void (*)()>& Handlers() {
  static std::vector<void (*)()> handlers;
  return handlers;
}
}  // namespace

void AddResetHandler(void (*handler)()) {
  Handlers().push_back(handler);
}

void Reset() {
  for (auto* handler : Handlers()) handler();
}

}  // namespace winsim::control
