// Counting the words of a message body, and the sentence the Word Count add-in shows for it.
#pragma once

#include <string>
#include <string_view>

namespace wordcount {

// The number of runs of characters between white space (the ASCII blanks and line breaks, and Unicode's
// spaces and line and paragraph separators, the no-break spaces among them).
int CountWords(std::u16string_view text);

// "\"SUBJECT\" has N words." ("1 word", and "(no subject)" for an empty subject).
std::u16string WordCountText(const std::u16string& subject, int words);

}  // namespace wordcount
