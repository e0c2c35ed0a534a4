// UTF-8 <-> UTF-16 for the simulator's files, journal and views.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

std::string ToUtf8(std::u16string_view text);
// nullopt for bytes that are not UTF-8.
std::optional<std::u16string> FromUtf8(std::string_view bytes);
// Invalid bytes become U+FFFD.
std::u16string FromUtf8Lossy(std::string_view bytes);

}  // namespace sim
