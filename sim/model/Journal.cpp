// The call journal and the formatting of its lines.
#include "sim/Journal.h"

#include "sim/Text.h"

namespace sim {

void Journal::Keep(std::string line) {
  // Makes room before adding, so the journal never exceeds its limit. This needs limit_ to be at
  // least 1: with 0 the loop would go on to pop from an empty list.
  while (lines_.size() >= limit_) {
    lines_.pop_front();
    ++dropped_;
  }
  lines_.push_back(std::move(line));
}

void Journal::RecordCall(std::string line) {
  // Lines that arrive while recording is off are not counted as dropped.
  if (enabled_) Keep(std::move(line));
}

// The prefix is the only thing that tells an event from a call; Calls and Events sort lines by it.
void Journal::RecordEvent(std::string_view line) {
  if (!enabled_) return;
  std::string text;
  text.reserve(kEventPrefix.size() + line.size());
  text.append(kEventPrefix).append(line);
  Keep(std::move(text));
}

// The limit and the on/off state stay as they were.
void Journal::Clear() {
  lines_.clear();
  dropped_ = 0;
}

void Journal::SetLimit(std::size_t lines) {
  // Zero becomes 1, which Keep depends on.
  limit_ = lines ? lines : 1;
  while (lines_.size() > limit_) {
    lines_.pop_front();
    ++dropped_;
  }
}

std::vector<std::string> Journal::Filter(std::string_view part) const {
  std::vector<std::string> out;
  for (const auto& line : lines_)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

std::vector<std::string> Journal::Calls() const {
  std::vector<std::string> out;
  for (const auto& line : lines_)
    if (!line.starts_with(kEventPrefix)) out.push_back(line);
  return out;
}

std::vector<std::string> Journal::Events() const {
  std::vector<std::string> out;
  for (const auto& line : lines_)
    if (line.starts_with(kEventPrefix)) out.push_back(line);
  return out;
}

std::string Journal::Text() const {
  std::string out;
  for (const auto& line : lines_) out += line + "\n";
  return out;
}

// Quotes the text and escapes line ends, so one journal entry stays on one line. Quotes and
// backslashes get a backslash so that the end of the text stays clear.
std::string JournalText(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JournalText(std::u16string_view text) {
  return JournalText(ToUtf8(text));
}

// Starts the line with the operation and an open bracket. Arguments are then chained on:
// Arg(3).Arg(u"x") after Open gives Open(3, "x" with the bracket still open.
JournalLine::JournalLine(std::string_view operation)
    : operation_(operation), text_(std::string(operation) + "(") {}

JournalLine& JournalLine::Raw(std::string_view text) {
  if (!first_) text_ += ", ";
  first_ = false;
  text_ += text;
  return *this;
}

JournalLine& JournalLine::Arg(long long value) {
  return Raw(std::to_string(value));
}

JournalLine& JournalLine::Arg(std::u16string_view text) {
  return Raw(JournalText(text));
}

}  // namespace sim
