// The call journal: one readable line per OEAPI call made on the simulator's objects, and per event fired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Lines look like `IOEToolbar.SetTextBelow(0)`, `HostMenu.InsertItem("Caption", 3)`; events fired are
// `event IOEAPIObj.OnNewMsgWnd(66048)`. Texts are UTF-8 in double quotes (a quote or backslash inside is
// escaped with a backslash); integers are decimal; out arguments are not written.
// The journal keeps its most recent Limit() lines; callers build a line only when Enabled().
class Journal {
 public:
  static constexpr std::string_view kEventPrefix = "event ";
  static constexpr std::size_t kDefaultLimit = 1000000;

  void RecordCall(std::string line);
  void RecordEvent(std::string_view line);  // the prefix "event " is added here
  void Clear();                             // also forgets how many lines were dropped
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  // At least 1; lines beyond it drop the oldest first.
  void SetLimit(std::size_t lines);
  std::size_t Limit() const { return limit_; }
  std::size_t Dropped() const { return dropped_; }  // lines dropped for the limit since the last Clear

  std::vector<std::string> Lines() const { return {lines_.begin(), lines_.end()}; }
  // Lines that contain `part` (for example "IOEToolbar." or "SetVisible").
  std::vector<std::string> Filter(std::string_view part) const;
  std::vector<std::string> Calls() const;   // lines that are not events
  std::vector<std::string> Events() const;  // event lines, prefix included
  // All lines joined with '\n' (each line ends with '\n').
  std::string Text() const;

 private:
  void Keep(std::string line);

  std::deque<std::string> lines_;
  bool enabled_ = true;
  std::size_t limit_ = kDefaultLimit;
  std::size_t dropped_ = 0;
};

// Formatting of journal arguments.
std::string JournalText(std::u16string_view text);  // "text" as UTF-8 with escapes
std::string JournalText(std::string_view utf8);

// Builds `Interface.Operation(arg, arg, ...)`.
class JournalLine {
 public:
  explicit JournalLine(std::string_view operation);
  JournalLine& Arg(long long value);
  JournalLine& Arg(std::u16string_view text);
  JournalLine& Raw(std::string_view text);  // written as it stands (e.g. "nil", "picture")
  std::string Str() const { return text_ + ")"; }
  const std::string& Operation() const { return operation_; }

 private:
  std::string operation_;
  std::string text_;
  bool first_ = true;
};

}  // namespace sim
