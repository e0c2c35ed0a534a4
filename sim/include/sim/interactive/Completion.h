// Completion of a typed line: command words from the script language's table, folder names and the
// subjects of the current folder's messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/Simulator.h"

namespace sim::interactive {

struct Completion {
  std::size_t start = 0;                // where the word being completed begins
  std::vector<std::string> candidates;  // whole words as they go into the line, quoted where needed
};

// The words that may stand at the end of `beforeCursor` and begin with what is typed there.
Completion Complete(Simulator& simulator, std::string_view beforeCursor);

// The longest beginning every candidate shares.
std::string CommonPrefix(const std::vector<std::string>& candidates);

}  // namespace sim::interactive
