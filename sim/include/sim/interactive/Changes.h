// What a command changed, as the lines of `show` that differ from before it.
#pragma once

#include <string>
#include <vector>

#include "sim/host/Host.h"

namespace sim::interactive {

// `show` of the host and the body of every open message window.
std::string Snapshot(Host& host);

// The lines of `after` that differ from `before`: "- old" and "+ new", each after the headings it sits
// under ("  Folders:"). At most `limit` lines, then one line saying how many more there are.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after, std::size_t limit);

}  // namespace sim::interactive
