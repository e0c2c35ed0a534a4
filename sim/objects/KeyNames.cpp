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

void AppendKeyName(std::string& out, unsigned vk) {
  if (Alnum(vk)) {
    out += static_cast<char>(vk);
    return;
  }
  for (const KeyName& key : kKeyNames)
    if (key.vk == vk) {
      out += key.name;
      return;
    }
  const bool function = vk >= VK_F1 && vk <= VK_F12;
  out += function ? "F" : "VK";
  out += std::to_string(function ? vk - VK_F1 + 1 : vk);
}

}  // namespace

std::string KeyChordText(unsigned vk, bool ctrl, bool shift, bool alt) {
  std::string text;
  if (ctrl) text += "Ctrl+";
  if (shift) text += "Shift+";
  if (alt) text += "Alt+";
  AppendKeyName(text, vk);
  return text;
}

std::optional<unsigned> KeyByName(std::string_view name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(name[0])));
  const std::string lower = AsciiLower(name);
  for (const KeyName& key : kKeyNames)
    if (AsciiLower(key.name) == lower) return key.vk;
  // F1 to F12, written without leading zeros.
  if (lower.size() < 2 || lower.size() > 3 || lower[0] != 'f' || lower[1] == '0') return std::nullopt;
  unsigned n = 0;
  for (char c : lower.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n >= 1 && n <= 12) return VK_F1 + n - 1;
  return std::nullopt;
}

}  // namespace sim
