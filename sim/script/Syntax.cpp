// Reads the syntax column of the command table into words (keywords, placeholders, optional groups).
#include <cctype>

#include "sim/host/ScriptSyntax.h"

namespace sim {
namespace {

// Turns a syntax string into forms, one for each way to write a command. SyntaxForms cuts the text
// at " / " into forms, a form at spaces into words and a word at "|" into alternatives, each time
// with Split. Letter case then tells keywords from placeholders, and brackets become an index
// stored on the word that opens the optional group.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    std::size_t next = text.find(separator, at);
    std::string part(text.substr(at, next == std::string_view::npos ? next : next - at));
    // Empty pieces are dropped, so extra spaces are ignored and SyntaxForms can call front() and
    // back() on each word.
    if (!part.empty()) parts.emplace_back(std::move(part));
    if (next == std::string_view::npos) return parts;
    at = next + separator.size();
  }
}

bool AllUpper(const std::string& word) {
  for (char c : word)
    if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)))
      return false;
  return !word.empty();
}

bool Capitalized(const std::string& word) {
  return word.size() > 1 && std::isupper(static_cast<unsigned char>(word[0])) &&
         std::islower(static_cast<unsigned char>(word[1]));
}

}  // namespace

std::vector<SyntaxForm> SyntaxForms(std::string_view syntax) {
  std::vector<SyntaxForm> forms;
  for (const std::string& text : Split(syntax, " / ")) {
    SyntaxForm form;
    std::size_t groupStart = 0;
    bool inGroup = false;
    for (std::string word : Split(text, " ")) {
      if (word == "...") {
        form.push_back({{}, "", 0, true});
        continue;
      }
      bool opens = word.front() == '[';
      bool closes = word.back() == ']';
      if (opens) word.erase(0, 1);
      if (closes) word.pop_back();
      if (opens) {
        inGroup = true;
        groupStart = form.size();
      }
      std::vector<std::string> alternatives = Split(word, "|");
      // "OK|Cancel|Yes" are answers as written; "N|none" is a number or the keyword.
      bool literal = false;
      for (const std::string& a : alternatives) literal = literal || Capitalized(a);
      SyntaxWord w;
      for (const std::string& a : alternatives) {
        if (!literal && AllUpper(a)) {
          w.placeholder = a;
        } else {
          w.keywords.push_back(a);
        }
      }
      form.push_back(std::move(w));
      if (closes && inGroup) {
        // The index just past the group, kept on its first word. In "show [window N]" the group
        // starts at index 1 and form[1].optionalEnd becomes 3.
        form[groupStart].optionalEnd = form.size();
        inGroup = false;
      }
    }
    forms.push_back(std::move(form));
  }
  return forms;
}

bool IsFolderPlaceholder(const std::string& placeholder) {
  return placeholder == "F" || placeholder == "F2";
}

bool IsMessagePlaceholder(const std::string& placeholder) {
  return placeholder == "M";
}

}  // namespace sim
