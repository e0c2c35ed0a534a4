// How the host and the script name keys: "Enter", "F5", "Ctrl+Shift+S".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// "Ctrl+Shift+S", "Enter", "F5".
std::string KeyChordText(unsigned vk, bool ctrl, bool shift, bool alt);

// The virtual key of a key's name in any letter case ("enter", "PageUp", "f10", "s"); nullopt if none.
std::optional<unsigned> KeyByName(std::string_view name);

}  // namespace sim
