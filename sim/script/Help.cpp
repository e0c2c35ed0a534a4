// What `help` prints, generated from the command and expectation table.
#include <sstream>

#include "sim/Text.h"
#include "sim/host/Script.h"
#include "sim/host/ScriptSyntax.h"

namespace sim {
namespace {

// The row's name or one of its keywords begins with `word` ("sel" finds select).
bool Mentions(const SyntaxEntry& entry, const std::string& word) {
  // Only `text` is folded, so `word` must arrive in lower case, as HelpText passes it. rfind from
  // position 0 tests the start alone, so "lect" does not find select.
  auto begins = [&](const std::string& text) { return AsciiLower(text).rfind(word, 0) == 0; };
  if (begins(entry.name)) return true;
  for (const SyntaxForm& form : SyntaxForms(entry.syntax))
    for (const SyntaxWord& w : form)
      for (const std::string& keyword : w.keywords)
        if (begins(keyword)) return true;
  return false;
}

void Row(std::ostream& out, const SyntaxEntry& entry) {
  // Both prefixes are four columns wide, which keeps marked and unmarked rows aligned.
  out << (entry.negatable ? "  \u00ac " : "    ") << entry.syntax << "\n";
}

}  // namespace

std::string HelpText(const std::vector<std::string>& words) {
  std::ostringstream out;
  if (words.empty()) {
    out << "Commands (help WORD lists those with WORD; help expect lists the expectations):\n";
    for (const SyntaxEntry& entry : CommandSyntax()) Row(out, entry);
    return out.str();
  }
  std::vector<std::string> wanted;
  std::string joined;
  for (const std::string& w : words) {
    wanted.push_back(AsciiLower(w));
    joined += (joined.empty() ? "" : " ") + w;
  }
  // Commands come first and expectations after them, and the matches keep that order.
  std::vector<SyntaxEntry> rows = CommandSyntax();
  for (SyntaxEntry& entry : ExpectationSyntax()) rows.push_back(std::move(entry));
  // Matches are gathered apart because the heading is written only when some row matched.
  std::ostringstream matches;
  for (const SyntaxEntry& entry : rows) {
    bool all = true;
    // Different words may match different keywords of the row, but each must match something, so a
    // further word can only shorten the list.
    for (const std::string& w : wanted) all = all && Mentions(entry, w);
    if (all) Row(matches, entry);
  }
  if (matches.str().empty())
    return "No command or expectation with \"" + joined + "\" (help lists the commands)\n";
  out << "Commands and expectations with \"" << joined << "\" (\u00ac: expect no ... turns it around):\n"
      << matches.str();
  return out.str();
}

}  // namespace sim
