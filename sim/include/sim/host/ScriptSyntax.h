// The forms of the script language's commands as the syntax column of its table writes them, read into
// words: what `help` matches and what completion offers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One word of a form: "select", "main|list|tree|window", "F", "N|none", "[in", ...
struct SyntaxWord {
  std::vector<std::string> keywords;  // the literal alternatives, as written
  std::string placeholder;            // F, F2 (a folder), M (a message), N, TEXT, ...; "" when none
  std::size_t optionalEnd = 0;        // when not 0: this word opens an optional group ending before it
  bool repeat = false;                // "...": the word before may come again
};
using SyntaxForm = std::vector<SyntaxWord>;

// "move folder F to F2 / move folder F to root" -> its two forms.
std::vector<SyntaxForm> SyntaxForms(std::string_view syntax);

bool IsFolderPlaceholder(const std::string& placeholder);   // F, F2
bool IsMessagePlaceholder(const std::string& placeholder);  // M

}  // namespace sim
