// winsim test control: what ShellExecute was asked to do.
#pragma once

#include <string>
#include <vector>

#include "winsim/types.h"

namespace winsim::control {

struct ShellExecuteRecord {
  HWND owner = nullptr;
  std::string verb, file, parameters, directory;  // UTF-8; a null verb is ""
  int show = 0;
};
// In call order. WINSIM_DIALOG_LOG gets one line for each: ShellExecute verb="open" file="..." show=9.
WINSIM_EXPORT std::vector<ShellExecuteRecord> ShellExecutions();

// Reset() clears the records.

}  // namespace winsim::control
