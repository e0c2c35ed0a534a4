// Where the host writes what it did ("host: ..." lines of a run's output).
#pragma once

#include <functional>
#include <string>

namespace sim {

using HostLog = std::function<void(const std::string& line)>;

}  // namespace sim
