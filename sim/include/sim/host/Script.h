// The oehost script language: one command per line, parsed into commands before anything runs.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A parse error; the message names the script and the line: "demo.oeh:12: unknown command \"frob\"".
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A window the script names: the main window, its message list or folder tree, or message window N
// (numbered from 1 in the order the windows opened during the run).
struct ScriptTarget {
  enum class Kind { None, Main, List, Tree, Window };
  Kind kind = Kind::None;
  int window = 0;
};

// A key with its modifiers, as written "Ctrl+Shift+S".
struct KeyChord {
  unsigned vk = 0;
  bool ctrl = false, shift = false, alt = false;
  std::string text;  // the canonical spelling, "Ctrl+S"
};

namespace script {
struct CommandRow;
struct ExpectRow;
}  // namespace script

struct Expectation {
  const script::ExpectRow* row = nullptr;
  bool negated = false;
  // menu/button: enabled | disabled | present | absent | visible | hidden | checked | unchecked
  std::string state;
};

// A message named by subject (first match) or by its store id.
struct MessageRef {
  int id = 0;  // 0: by subject
  std::string subject;
};

struct Command {
  int line = 0;
  std::string source;                       // the line as written, trimmed
  const script::CommandRow* row = nullptr;  // which command; its arguments are the fields below
  std::vector<std::string> words;
  std::vector<MessageRef> messages;
  std::string folder;
  std::string field;
  std::string from, to, body;
  long number = 0;
  ScriptTarget target;
  KeyChord key;
  Expectation expect;
};

struct Script {
  std::string name;
  std::vector<Command> commands;
};

// Throws ScriptError at the first bad line.
Script ParseScript(const std::string& text, const std::string& name);
Script LoadScriptFile(const std::string& path);
// One line as a script line `number`: nullopt for a blank line or a comment; throws ScriptError with a
// message that names neither script nor line.
std::optional<Command> ParseCommand(const std::string& line, int number);

// Text in double quotes as the script language reads it back: \" \\ \n \t \r for those characters.
std::string QuotedText(std::string_view text);

// Parses a key chord ("Ctrl+S", "Shift+F10", "Enter"); throws ScriptError with a message without a line.
KeyChord ParseKeyChord(const std::string& text);

// The commands and the expectations the language knows, each with its forms as the documentation writes
// them ("select message M / select messages M M ... / select none").
struct SyntaxEntry {
  std::string name, syntax;
  bool negatable = false;  // expectations that "expect no ..." turns around
};
std::vector<SyntaxEntry> CommandSyntax();
std::vector<SyntaxEntry> ExpectationSyntax();

// What `help` prints: every command, or with words the rows of commands and expectations whose name or
// some keyword begins with each of them ("help folder", "help sel", "help expect message").
std::string HelpText(const std::vector<std::string>& words);

// A canonical one-line description of a parsed command, for tests: "select-folder folder=\"Inbox\"".
std::string Describe(const Command& command);
// "main", "list", "tree", "window 2" (host lines name windows this way too).
std::string Describe(const ScriptTarget& target);

}  // namespace sim
