// winsim: the hook at the entry of each registry and file function: counts the call and answers the
// error of an injected failure.
#pragma once

#include "winsim/control/faults.h"

namespace winsim::faults {

// Counts the call; the error it is to fail with (0: it runs).
DWORD Enter(control::CallKind kind, const char* name);

// Registry entry: the error as the function's LONG (0: it runs); a key handle out argument is emptied.
inline LONG Registry(const char* name, PHKEY out = nullptr) {
  const DWORD error = Enter(control::CallKind::Registry, name);
  if (error && out) *out = nullptr;
  return static_cast<LONG>(error);
}

// File entry: the error (0: it runs), already set as the last error.
DWORD Files(const char* name);

}  // namespace winsim::faults
