// winsim test control: what tests and the simulator use to drive and inspect the emulated Windows.
// Not part of the Windows API; never included by code that also builds for Windows.
#pragma once

#include <functional>

#include "winsim/types.h"

namespace winsim::control {

// Brings every part of the emulation back to its start state (a fresh registry, no class objects,
// no windows, time zero, no recorded dialogs). Tests call it in their fixture.
WINSIM_EXPORT void Reset();

// Each part of the emulation registers how it resets itself, once, at library load.
WINSIM_EXPORT void AddResetHandler(void (*handler)());

}  // namespace winsim::control

#include "winsim/control/com.h"
#include "winsim/control/desktop.h"
#include "winsim/control/faults.h"
#include "winsim/control/registry.h"
#include "winsim/control/shellapi.h"
#include "winsim/control/system.h"
#include "winsim/control/files.h"
