// Word counting for the Word Count add-in.
#include "WordCount.h"

namespace wordcount {
namespace {

// Counts words in one pass by looking for the step from a blank to a non-blank UTF-16 unit, then
// builds the sentence that quotes the subject and gives the count.
bool IsSpace(char16_t c) {
  switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u00A0':
    case u'\u1680':
    case u'\u2028':
    case u'\u2029':
    case u'\u202F':
    case u'\u205F':
    case u'\u3000':
      return true;
    default:
      return c >= u'\u2000' && c <= u'\u200A';
  }
}

std::u16string Number(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

int CountWords(std::u16string_view text) {
  int words = 0;
  bool inWord = false;
  for (char16_t c : text) {
    const bool space = IsSpace(c);
    // Only the first character of a run counts, so "a  b" gives 2, and empty or all-blank text
    // gives 0.
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  // A word that reaches the end was already counted at its start.
  return words;
}

std::u16string WordCountText(const std::u16string& subject, int words) {
  return u"\"" + (subject.empty() ? std::u16string(u"(no subject)") : subject) + u"\" has " + Number(words) +
         (words == 1 ? u" word." : u" words.");
}

}  // namespace wordcount
