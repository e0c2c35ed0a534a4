// Parses oehost scripts: tokens, key chords, and the choice of a command's row by its leading keywords.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "Commands.h"
#include "sim/Keys.h"

namespace sim {
namespace script {

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// Splits the line at white space. A quote opens quoted text only at the start of a token; inside a
// bare word it is an ordinary character, so ab"c is one unquoted token. An empty pair of quotes
// still yields a token, with empty text. Offsets count from the start of `line`, and
// LineParser::Rest uses them to cut the rest of the line out as written.
std::vector<Token> Tokenize(const std::string& line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    Token token;
    token.offset = i;
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // The escape takes two characters at once, so an escaped quote does not close the text.
        // After the backslash n, t and r become control characters, and any other character stands
        // for itself.
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          token.text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
          continue;
        }
        token.text += c;
      }
      if (!closed) throw LineError{"unterminated quoted text"};
      if (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
        throw LineError{"a blank must follow the closing quote"};
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) token.text += line[i++];
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::optional<long> ToNumber(const std::string& text) {
  // At most nine digits keep the value to 999999999, which fits a 32-bit long and the int casts in
  // LineParser. No sign is accepted, so "-1" is not a number.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

KeyChord ParseChord(const std::string& text) {
  KeyChord chord;
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    // A plus separates only when some text precedes it, so "Ctrl++" gives the parts "Ctrl" and
    // "+", and a lone "+" is itself the key.
    if (c == '+' && !part.empty()) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string mod = AsciiLower(parts[i]);
    bool* flag = mod == "ctrl" || mod == "control" ? &chord.ctrl
                 : mod == "shift"                  ? &chord.shift
                 : mod == "alt"                    ? &chord.alt
                                                   : nullptr;
    if (!flag)
      throw LineError{"unknown modifier \"" + parts[i] + "\" in key \"" + text + "\" (Ctrl, Shift, Alt)"};
    // "ctrl" and "control" share one flag, so "Ctrl+Control+A" is refused as a repeat too.
    if (*flag) throw LineError{"modifier \"" + parts[i] + "\" given twice in key \"" + text + "\""};
    *flag = true;
  }
  const std::string& key = parts.back();
  auto vk = KeyByName(key);
  if (!vk) throw LineError{"unknown key \"" + key + "\" in \"" + text + "\""};
  chord.vk = *vk;
  // The text is rebuilt from the parsed key and flags, not kept as typed; Describe prints this
  // form.
  chord.text = KeyChordText(chord.vk, chord.ctrl, chord.shift, chord.alt);
  return chord;
}

std::string FolderArg(LineParser& p) {
  return p.Text("the folder's name");
}

std::string ParseField(LineParser& p) {
  std::string field = AsciiLower(p.Text("the field (subject, body, to or cc)"));
  if (field != "subject" && field != "body" && field != "to" && field != "cc")
    throw LineError{"unknown field \"" + field + "\" (subject, body, to or cc)"};
  return field;
}

std::string ParseControlState(LineParser& p) {
  static const char* states[] = {"enabled", "disabled", "present", "absent",
                                 "visible", "hidden",   "checked", "unchecked"};
  std::string state = AsciiLower(
      p.Text("the state (enabled, disabled, present, absent, visible, hidden, checked, unchecked)"));
  if (std::find(std::begin(states), std::end(states), state) == std::end(states))
    throw LineError{"unknown state \"" + state +
                    "\" (enabled, disabled, present, absent, visible, hidden, checked, unchecked)"};
  return state;
}

namespace {

// The result has at least one part even for empty text, so front() and [0] on it are valid.
// Adjacent separators give empty parts. The views point into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    std::size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

// A lead of a row, split into its keywords once: the verb table is tried against every line.
struct Lead {
  std::size_t row;
  std::string_view text;
  std::vector<std::string_view> words;
};

// The leads of a table by their first keyword, each list in table order. Each row type has one table.
template <class Row>
const std::unordered_map<std::string_view, std::vector<Lead>>& LeadsByFirstWord(std::span<const Row> rows) {
  // Built on the first call for each row type; later calls ignore `rows` and return the same
  // index. Its row numbers and views hold only while the table and its `leads` texts stay in
  // place.
  static const auto index = [&] {
    std::unordered_map<std::string_view, std::vector<Lead>> built;
    for (std::size_t row = 0; row < rows.size(); ++row)
      for (std::string_view candidate : Split(rows[row].leads, '|')) {
        std::vector<std::string_view> words = Split(candidate, ' ');
        built[words.front()].push_back(Lead{row, candidate, std::move(words)});
      }
    return built;
  }();
  return index;
}

// The row whose lead matches the most keywords at the parser's position (the first such in the table); the
// lead is consumed.
template <class Row>
const Row* Choose(LineParser& p, std::span<const Row> rows, std::string_view* lead) {
  const std::optional<std::string> first = p.PeekFolded();
  if (!first) return nullptr;
  const auto& index = LeadsByFirstWord(rows);
  const auto leads = index.find(*first);
  if (leads == index.end()) return nullptr;
  const Row* best = nullptr;
  std::size_t bestWords = 0;
  for (const Lead& candidate : leads->second) {
    bool all = true;
    // The index lookup has already matched word 0. Peeking consumes nothing, so each candidate is
    // tried from the same position.
    for (std::size_t i = 1; i < candidate.words.size() && all; ++i)
      all = p.PeekKeyword(candidate.words[i], i);
    // The strict comparison keeps the earlier row on a tie. With the leads "a" and "a b", the line
    // "a b c" chooses "a b" and leaves c to the row's parse.
    if (all && candidate.words.size() > bestWords) {
      best = &rows[candidate.row];
      bestWords = candidate.words.size();
      *lead = candidate.text;
    }
  }
  // Tokens are consumed only once the best lead is known. Without a match the position is
  // unchanged, so RefuseFollower can look at the same keyword.
  for (std::size_t i = 0; best && i < bestWords; ++i) p.Next("a keyword");
  return best;
}

// No row matched: when the first keyword begins some leads, names the words that may follow it.
template <class Row>
void RefuseFollower(LineParser& p, std::span<const Row> rows, const std::string& context) {
  std::vector<std::string> followers;
  std::string first;
  for (const Row& row : rows)
    for (std::string_view candidate : Split(row.leads, '|')) {
      std::vector<std::string_view> words = Split(candidate, ' ');
      if (words.size() < 2 || !p.PeekKeyword(std::string(words[0]))) continue;
      first = words[0];
      std::string next = Quote(std::string(words[1]));
      if (std::find(followers.begin(), followers.end(), next) == followers.end()) followers.push_back(next);
    }
  // Returns without throwing when the next token begins no longer lead, which leaves the caller to
  // report the word as unknown.
  if (followers.empty()) return;
  std::string list;
  for (std::size_t i = 0; i < followers.size(); ++i)
    list += (i == 0 ? "" : i + 1 == followers.size() ? " or " : ", ") + followers[i];
  // The first keyword is consumed so that Found() reports the token after it, or the end of the
  // line.
  p.Next("a keyword");
  throw LineError{"expected " + list + " after " + context + first + p.Found()};
}

}  // namespace

void ParseExpectation(LineParser& p, Command& c, std::string_view) {
  Expectation& e = c.expect;
  // At most one of the two words is consumed, so in "no not" the second is looked up as an
  // expectation.
  e.negated = p.Accept("no") || p.Accept("not");
  std::string_view lead;
  e.row = Choose(p, ExpectRows(), &lead);
  if (!e.row) {
    RefuseFollower(p, ExpectRows(), "expect ");
    std::vector<std::string> firsts;
    for (const ExpectRow& row : ExpectRows()) {
      std::string first(Split(row.leads, ' ')[0]);
      if (std::find(firsts.begin(), firsts.end(), first) == firsts.end()) firsts.push_back(first);
    }
    std::string list;
    for (const std::string& first : firsts) list += (list.empty() ? "" : ", ") + first;
    throw LineError{"unknown expectation" + p.Found() + " (" + list + ")"};
  }
  // This has to wait until the row is chosen, because the row decides whether negation is allowed
  // and supplies the hint.
  if (e.negated && !e.row->negatable)
    throw LineError{"\"no\" cannot be used with expect " + std::string(lead) + e.row->negationHint};
  if (e.row->parse) e.row->parse(p, c, lead);
}

namespace {

void ParseLine(LineParser& p, Command& c) {
  if (p.AtEnd()) throw LineError{"missing a command"};
  if (p.PeekQuoted()) throw LineError{"a line must start with a command, not with quoted text"};
  std::string_view lead;
  c.row = Choose(p, CommandRows(), &lead);
  if (!c.row) {
    RefuseFollower(p, CommandRows(), "");
    throw LineError{"unknown command \"" + p.Text("a command") + "\""};
  }
  if (c.row->parse) c.row->parse(p, c, lead);
  // Refuses leftover tokens for all rows at once, so a row's parse, ParseExpectation included,
  // just stops after its last argument. A row without a parse accepts nothing after its lead.
  p.End();
}

std::string DescribeRef(const MessageRef& ref) {
  // An id of 0 means the message was given by its subject; LineParser::Message sets only positive
  // ids.
  if (!ref.id) return Quote(ref.subject);
  std::string text = "#";
  text += std::to_string(ref.id);
  return text;
}

}  // namespace

}  // namespace script

using namespace script;

KeyChord ParseKeyChord(const std::string& text) {
  try {
    return ParseChord(text);
  } catch (const LineError& e) {
    throw ScriptError(e.message);
  }
}

std::optional<Command> ParseCommand(const std::string& line, int number) {
  std::size_t first = line.find_first_not_of(" \t");
  // A # makes a comment only as the first character after blanks and tabs; later in the line it
  // belongs to a token, as in #12.
  if (first == std::string::npos || line[first] == '#') return std::nullopt;
  Command command;
  command.line = number;
  command.source = line.substr(first);
  while (!command.source.empty() && std::isspace(static_cast<unsigned char>(command.source.back())))
    command.source.pop_back();
  try {
    // The parser keeps a reference to command.source, and the token offsets index that same
    // string. It is therefore trimmed beforehand and must not change while the parser lives.
    LineParser parser(command.source, Tokenize(command.source));
    ParseLine(parser, command);
  } catch (const LineError& e) {
    throw ScriptError(e.message);
  }
  return command;
}

Script ParseScript(const std::string& text, const std::string& name) {
  Script script;
  script.name = name;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // LoadScriptFile reads in binary mode, so getline leaves the \r of a \r\n line ending in
    // place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      if (auto command = ParseCommand(line, number)) script.commands.push_back(std::move(*command));
    } catch (const ScriptError& e) {
      // The first bad line ends the whole parse. ParseCommand's message carries no position, so it
      // is added here, as in "a.txt:3: missing the folder's name".
      throw ScriptError(name + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  return script;
}

// Escapes the characters that Tokenize would otherwise read differently or split at, so its result
// reads back as the same text and stays on one line. Quote only adds the quotes.
std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

Script LoadScriptFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ScriptError(path + ": cannot read the script");
  std::ostringstream text;
  text << file.rdbuf();
  return ParseScript(text.str(), path);
}

std::string Describe(const ScriptTarget& target) {
  switch (target.kind) {
    case ScriptTarget::Kind::None:
      return "";
    case ScriptTarget::Kind::Main:
      return "main";
    case ScriptTarget::Kind::List:
      return "list";
    case ScriptTarget::Kind::Tree:
      return "tree";
    case ScriptTarget::Kind::Window:
      return "window " + std::to_string(target.window);
  }
  return "";
}

// `c.row` must be set, as it is in a command from ParseCommand. The parts come in a fixed order,
// not as typed, and empty ones are left out.
std::string Describe(const Command& c) {
  std::string out = c.row->name;
  if (c.expect.row) out += std::string(" ") + (c.expect.negated ? "not " : "") + c.expect.row->name;
  if (!c.key.text.empty()) out += " " + c.key.text;
  // A number of 0 looks the same as none given, so it is written only for rows that ask for it.
  if (c.row->showsNumber || c.number != 0) out += " n=" + std::to_string(c.number);
  for (const auto& w : c.words) {
    out += ' ';
    out += Quote(w);
  }
  for (const auto& m : c.messages) {
    out += ' ';
    out += DescribeRef(m);
  }
  if (!c.folder.empty()) out += " folder=" + Quote(c.folder);
  if (!c.field.empty()) out += " field=" + c.field;
  if (!c.from.empty()) out += " from=" + Quote(c.from);
  if (!c.to.empty()) out += " to=" + Quote(c.to);
  if (!c.body.empty()) out += " body=" + Quote(c.body);
  if (!c.expect.state.empty()) out += " state=" + c.expect.state;
  if (c.target.kind != ScriptTarget::Kind::None) out += " @" + Describe(c.target);
  return out;
}

std::vector<SyntaxEntry> CommandSyntax() {
  std::vector<SyntaxEntry> out;
  for (const CommandRow& row : CommandRows()) out.push_back({row.name, row.syntax, false});
  return out;
}

std::vector<SyntaxEntry> ExpectationSyntax() {
  std::vector<SyntaxEntry> out;
  // Passes `negatable` on, which gives these rows their mark in HelpText; CommandSyntax sets it to
  // false throughout.
  for (const ExpectRow& row : ExpectRows()) out.push_back({row.name, row.syntax, row.negatable});
  return out;
}

}  // namespace sim
