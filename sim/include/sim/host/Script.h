// The oehost script language: one command per line, parsed into commands before anything runs.
#pragma once

#include <stdexcept>
#include <string>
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

enum class Verb {
  Echo,
  Start,
  Shutdown,
  Wait,            // number = ms
  SelectFolder,    // words[0] = folder
  SelectMessages,  // messages (empty = none)
  Focus,           // target
  Activate,        // target
  Key,             // key, number = repeats (auto-repeat presses while held)
  ClickMenu,       // words[0] = path, target = window or none (main)
  ClickButton,     // words[0] = caption, target
  Open,            // messages empty: the selected message; else messages[0]
  Compose,
  Edit,           // target window, field = subject|body|to|cc, words[0] = text
  Send,           // target window
  Close,          // target window
  Receive,        // words[0] subject; from, to, body; folder (empty = Inbox)
  CreateFolder,   // words[0] name, folder = parent (empty = root)
  RenameFolder,   // folder, words[0] = new name
  MoveFolder,     // folder, words[0] = new parent
  DeleteFolder,   // folder
  DeleteMessage,  // messages[0]
  AnswerDialog,   // number = IDOK ...; words[0] = the answer's name
  Show,     // field = "" (everything) | menus | toolbars | folders | messages | windows | dialogs; target
  Journal,  // words[0] = filter (may be absent)
  JournalClear,
  Expect,
};

enum class ExpectKind {
  WindowCount,      // number
  Message,          // messages[0], folder; negated: absent
  MessageCount,     // number, folder
  Folder,           // folder; negated: absent
  Menu,             // words[0] path, state, target
  Button,           // words[0] caption, state, target
  Dialog,           // words[0] text part; negated: none contains it
  DialogCount,      // number
  JournalContains,  // words[0]; negated: lacks
  OutputContains,   // words[0]; negated: lacks
  Selected,         // messages in order (empty: nothing selected)
  Focus,            // target
  Active,           // target
  ContentShown,     // negated: not shown
  ListItems,        // number: what the list view answers for LVM_GETITEMCOUNT
  ListSelected,     // number: LVM_GETNEXTITEM(-1, LVNI_SELECTED)
  PluginCount,      // number of plug-ins loaded
  Sent,             // messages[0] sent by the host; negated: not sent
  WindowField,      // target window, field, words[0] = expected text
};

struct Expectation {
  ExpectKind kind = ExpectKind::WindowCount;
  bool negated = false;
  std::string state;  // menu/button: enabled | disabled | present | checked | unchecked | visible | hidden
};

// A message named by subject (first match) or by its store id.
struct MessageRef {
  int id = 0;  // 0: by subject
  std::string subject;
};

struct Command {
  int line = 0;
  std::string source;  // the line as written, trimmed
  Verb verb = Verb::Echo;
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

// Parses a key chord ("Ctrl+S", "Shift+F10", "Enter"); throws ScriptError with a message without a line.
KeyChord ParseKeyChord(const std::string& text);

// "Ctrl+Shift+S", "Enter", "F5": how the host and the script spell a key.
std::string KeyChordText(unsigned vk, bool ctrl, bool shift, bool alt);

// A canonical one-line description of a parsed command (tests, and the trace of the run).
std::string Describe(const Command& command);
std::string Describe(const ScriptTarget& target);

}  // namespace sim
