// The names of keys: one table for the spelling the host logs and the names a script may write.
#include <winapi.h>

#include <cctype>

#include "sim/Keys.h"
#include "sim/Text.h"

namespace sim {
namespace {

struct KeyName {
  const char* name;  // the first name of a key is how it is shown
  unsigned vk;
};

constexpr KeyName kKeyNames[] = {
    {"Enter", VK_RETURN}, {"Return", VK_RETURN}, {"Esc", VK_ESCAPE},     {"Escape", VK_ESCAPE},
    {"Tab", VK_TAB},      {"Space", VK_SPACE},   {"Backspace", VK_BACK}, {"Delete", VK_DELETE},
    {"Del", VK_DELETE},   {"Insert", VK_INSERT}, {"Home", VK_HOME},      {"End", VK_END},
    {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT}, {"Up", VK_UP},          {"Down", VK_DOWN},
    {"Left", VK_LEFT},    {"Right", VK_RIGHT},
};

bool Alnum(unsigned vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}

std::string KeyDisplayName(unsigned vk) {
  if (Alnum(vk)) return std::string(1, static_cast<char>(vk));
  for (const KeyName& key : kKeyNames)
    if (key.vk == vk) return key.name;
  if (vk >= VK_F1 && vk <= VK_F12) return "F" + std::to_string(vk - VK_F1 + 1);
  return "VK" + std::to_string(vk);
}

}  // namespace

std::string KeyChordText(unsigned vk, bool ctrl, bool shift, bool alt) {
  return std::string(ctrl ? "Ctrl+" : "") + (shift ? "Shift+" : "") + (alt ? "Alt+" : "") +
         KeyDisplayName(vk);
}

std::optional<unsigned> KeyByName(std::string_view name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(name[0])));
  const std::string lower = AsciiLower(name);
  for (const KeyName& key : kKeyNames)
    if (AsciiLower(key.name) == lower) return key.vk;
  for (unsigned n = 1; n <= 12; ++n)
    if (lower == "f" + std::to_string(n)) return VK_F1 + n - 1;
  return std::nullopt;
}

}  // namespace sim
