// Completes a line by walking the forms of the command table over the words typed so far.
#include "sim/interactive/Completion.h"

#include <algorithm>
#include <set>

#include "sim/CaseFold.h"
#include "sim/Text.h"
#include "sim/host/Script.h"
#include "sim/host/ScriptSyntax.h"

namespace sim::interactive {
namespace {

// Treats each form as a small state machine whose states are positions in its list of words. The
// line is split into words, the one being typed is set aside as a prefix, and the earlier ones
// move a set of states through every form. The keywords, folder names or subjects allowed at the
// positions reached are offered when they begin with the prefix.
struct Word {
  std::string text;
  bool quoted = false;
  std::size_t offset = 0;
};

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// Like the script's tokens, but an open quote at the end is the word being typed.
std::vector<Word> Words(std::string_view line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (Blank(line[i])) {
      ++i;
      continue;
    }
    Word w;
    // For a quoted word this is the opening quote, so a candidate put in from here replaces the
    // quote too.
    w.offset = i;
    if (line[i] == '"') {
      w.quoted = true;
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        w.text += line[i++];
      }
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && !Blank(line[i])) w.text += line[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

struct Forms {
  std::vector<SyntaxForm> all, negatable;  // negatable: the expectations that "expect no" allows
  std::set<std::string> keywords;          // lower case
};

const Forms& TheForms() {
  static const Forms forms = [] {
    Forms f;
    // The expect row is passed over because the expectation table supplies those forms.
    for (const SyntaxEntry& e : CommandSyntax())
      if (e.name != "expect")
        for (SyntaxForm& form : SyntaxForms(e.syntax)) f.all.push_back(std::move(form));
    for (const SyntaxEntry& e : ExpectationSyntax())
      for (SyntaxForm& form : SyntaxForms(e.syntax)) {
        if (e.negatable) f.negatable.push_back(form);
        f.all.push_back(std::move(form));
      }
    for (const SyntaxForm& form : f.all)
      for (const SyntaxWord& w : form)
        for (const std::string& k : w.keywords) f.keywords.insert(AsciiLower(k));
    return f;
  }();
  return forms;
}

// A name goes in quotes when it would read otherwise unquoted: blanks, quotes, a number, a keyword.
std::string AsWord(const std::string& name) {
  bool quote = name.empty() || name[0] == '#' || TheForms().keywords.count(AsciiLower(name)) > 0 ||
               std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The cast matters where char is signed: the bytes of a non-ASCII name would be negative, count
  // as below 0x20 and force quotes on it.
  for (char c : name)
    quote = quote || Blank(c) || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  return quote ? QuotedText(name) : name;
}

// Adds the positions reachable without consuming a word: past an optional group, and from "..."
// either onward or back to the word before it. In "select messages M M ..." two subjects lead to
// position 4, which also opens 3 (another M) and 5 (the end). Only newly inserted positions are
// queued, so stepping back cannot loop forever.
void Close(const SyntaxForm& form, std::set<std::size_t>& states) {
  std::vector<std::size_t> todo(states.begin(), states.end());
  while (!todo.empty()) {
    std::size_t s = todo.back();
    todo.pop_back();
    if (s >= form.size()) continue;
    std::vector<std::size_t> next;
    if (form[s].optionalEnd) next.push_back(form[s].optionalEnd);
    if (form[s].repeat) {
      next.push_back(s + 1);
      if (s > 0) next.push_back(s - 1);
    }
    for (std::size_t n : next)
      if (states.insert(n).second) todo.push_back(n);
  }
}

// A placeholder accepts any word, even one spelled like a keyword, while a quoted word never
// matches a keyword. The "..." takes nothing itself; Close steps over it.
bool Takes(const SyntaxWord& w, const Word& word) {
  if (w.repeat) return false;
  if (!w.placeholder.empty()) return true;
  if (word.quoted) return false;
  return std::any_of(w.keywords.begin(), w.keywords.end(),
                     [&](const std::string& k) { return AsciiLower(k) == AsciiLower(word.text); });
}

bool Begins(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Completion Complete(Simulator& simulator, std::string_view beforeCursor) {
  std::vector<Word> words = Words(beforeCursor);
  Completion result;
  Word typed;
  // Stays empty at the cursor when no word is under way, and an empty prefix matches whatever may
  // come next.
  typed.offset = beforeCursor.size();
  bool inWord = !beforeCursor.empty() && !Blank(beforeCursor.back());
  if (!words.empty() && words.back().quoted && beforeCursor.back() == '"' &&
      words.back().offset + 1 == beforeCursor.size())
    inWord = true;  // just the opening quote
  if (!words.empty() && words.back().quoted && beforeCursor.back() != '"') inWord = true;  // an open quote
  if (inWord && !words.empty()) {
    typed = words.back();
    words.pop_back();
  }
  result.start = typed.offset;

  const Forms& forms = TheForms();
  const std::vector<SyntaxForm>* candidates = &forms.all;
  if (words.size() >= 2 && AsciiLower(words[0].text) == "expect" &&
      (AsciiLower(words[1].text) == "no" || AsciiLower(words[1].text) == "not")) {
    // The negatable forms are written without the negation, so it is taken out before the walk.
    words.erase(words.begin() + 1);
    candidates = &forms.negatable;
  }

  const std::u16string prefix = FoldCase(FromUtf8Lossy(typed.text));
  const std::string lowerPrefix = AsciiLower(typed.text);
  std::set<std::string> found;
  auto offerName = [&](const std::u16string& name) {
    if (Begins(FoldCase(name), prefix)) found.insert(AsWord(ToUtf8(name)));
  };
  for (const SyntaxForm& form : *candidates) {
    std::set<std::size_t> states{0};
    Close(form, states);
    // A word that no state takes leaves the set empty, and the form then offers nothing.
    for (const Word& word : words) {
      std::set<std::size_t> next;
      for (std::size_t s : states)
        if (s < form.size() && Takes(form[s], word)) next.insert(s + 1);
      Close(form, next);
      states = std::move(next);
    }
    for (std::size_t s : states) {
      if (s >= form.size()) continue;
      const SyntaxWord& w = form[s];
      if (!typed.quoted)
        for (const std::string& k : w.keywords)
          if (AsciiLower(k).rfind(lowerPrefix, 0) == 0) found.insert(k);
      if (IsFolderPlaceholder(w.placeholder))
        for (const FolderView& folder : simulator.FolderTree())
          if (folder.depth > 0) offerName(folder.name);
      if (IsMessagePlaceholder(w.placeholder))
        for (const MessageView& message : simulator.MessageList()) offerName(message.subject);
    }
  }
  // After "expect no " the negation has been erased, so one word is left here as well; the test on
  // candidates keeps a second "no" from being offered.
  if (words.size() == 1 && candidates == &forms.all && AsciiLower(words[0].text) == "expect" && !typed.quoted)
    for (const char* turn : {"no", "not"})
      if (std::string(turn).rfind(lowerPrefix, 0) == 0) found.insert(turn);
  result.candidates.assign(found.begin(), found.end());
  // In the order a reader looks for them: quotes and letter case aside.
  auto key = [](const std::string& word) { return AsciiLower(word[0] == '"' ? word.substr(1) : word); };
  // Words with equal keys, such as Inbox and inbox, keep the byte order of the set.
  std::stable_sort(result.candidates.begin(), result.candidates.end(),
                   [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  return result;
}

// Compares bytes, so letter case counts and a quoted candidate shares nothing with an unquoted
// one.
std::string CommonPrefix(const std::vector<std::string>& candidates) {
  if (candidates.empty()) return "";
  std::string prefix = candidates.front();
  for (const std::string& c : candidates) {
    std::size_t n = 0;
    while (n < prefix.size() && n < c.size() && prefix[n] == c[n]) ++n;
    prefix.resize(n);
  }
  // Never end inside a UTF-8 sequence.
  std::size_t lead = prefix.size();
  while (lead > 0 && (static_cast<unsigned char>(prefix[lead - 1]) & 0xC0) == 0x80) --lead;
  // Here lead is just past the last byte that starts a character. When é (C3 A9) and è (C3 A8)
  // differ, the shared C3 calls for 2 bytes but only 1 is there, so it is cut; a whole sequence
  // stays.
  if (lead > 0) {
    const unsigned char c = static_cast<unsigned char>(prefix[lead - 1]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (prefix.size() - (lead - 1) < length) prefix.resize(lead - 1);
  }
  return prefix;
}

}  // namespace sim::interactive
