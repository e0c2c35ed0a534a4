// Parses oehost scripts: tokens, targets, key chords and every command's arguments.
#include <winapi.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "sim/Text.h"
#include "sim/host/Script.h"

namespace sim {
namespace {

struct Token {
  std::string text;
  bool quoted = false;
  std::size_t offset = 0;  // where the token starts in the line
};

// A problem in one line; turned into a ScriptError naming the script and the line.
struct LineError {
  std::string message;
};

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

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
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

const std::map<std::string, unsigned>& KeyNames() {
  static const std::map<std::string, unsigned> names = {
      {"enter", VK_RETURN}, {"return", VK_RETURN}, {"esc", VK_ESCAPE},     {"escape", VK_ESCAPE},
      {"tab", VK_TAB},      {"space", VK_SPACE},   {"backspace", VK_BACK}, {"delete", VK_DELETE},
      {"del", VK_DELETE},   {"insert", VK_INSERT}, {"home", VK_HOME},      {"end", VK_END},
      {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"up", VK_UP},          {"down", VK_DOWN},
      {"left", VK_LEFT},    {"right", VK_RIGHT},   {"f1", VK_F1},          {"f2", VK_F2},
      {"f3", VK_F3},        {"f4", VK_F4},         {"f5", VK_F5},          {"f6", VK_F6},
      {"f7", VK_F7},        {"f8", VK_F8},         {"f9", VK_F9},          {"f10", VK_F10},
      {"f11", VK_F11},      {"f12", VK_F12},
  };
  return names;
}

std::string KeyDisplayName(unsigned vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
  static const std::map<unsigned, std::string> names = {
      {VK_RETURN, "Enter"},   {VK_ESCAPE, "Esc"},    {VK_TAB, "Tab"},       {VK_SPACE, "Space"},
      {VK_BACK, "Backspace"}, {VK_DELETE, "Delete"}, {VK_INSERT, "Insert"}, {VK_HOME, "Home"},
      {VK_END, "End"},        {VK_PRIOR, "PageUp"},  {VK_NEXT, "PageDown"}, {VK_UP, "Up"},
      {VK_DOWN, "Down"},      {VK_LEFT, "Left"},     {VK_RIGHT, "Right"},
  };
  if (auto it = names.find(vk); it != names.end()) return it->second;
  if (vk >= VK_F1 && vk <= VK_F12) return "F" + std::to_string(vk - VK_F1 + 1);
  return "VK" + std::to_string(vk);
}

KeyChord ParseChord(const std::string& text) {
  KeyChord chord;
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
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
    if (*flag) throw LineError{"modifier \"" + parts[i] + "\" given twice in key \"" + text + "\""};
    *flag = true;
  }
  std::string key = parts.back();
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    chord.vk = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(key[0])));
  } else if (auto it = KeyNames().find(AsciiLower(key)); it != KeyNames().end()) {
    chord.vk = it->second;
  } else {
    throw LineError{"unknown key \"" + key + "\" in \"" + text + "\""};
  }
  chord.text = KeyChordText(chord.vk, chord.ctrl, chord.shift, chord.alt);
  return chord;
}

const std::map<std::string, int>& DialogAnswers() {
  static const std::map<std::string, int> answers = {
      {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  return answers;
}

// Reads one line's tokens from left to right.
class LineParser {
 public:
  LineParser(const std::string& line, std::vector<Token> tokens) : line_(line), tokens_(std::move(tokens)) {}

  bool AtEnd() const { return pos_ >= tokens_.size(); }
  // The next token is this keyword (unquoted, any letter case); consumed when it is.
  bool Accept(const std::string& keyword) {
    if (AtEnd() || tokens_[pos_].quoted || AsciiLower(tokens_[pos_].text) != keyword) return false;
    ++pos_;
    return true;
  }
  bool PeekKeyword(const std::string& keyword, std::size_t ahead = 0) const {
    std::size_t at = pos_ + ahead;
    return at < tokens_.size() && !tokens_[at].quoted && AsciiLower(tokens_[at].text) == keyword;
  }
  void Expect(const std::string& keyword, const std::string& what) {
    if (!Accept(keyword)) throw LineError{"expected \"" + keyword + "\" " + what + Found()};
  }
  Token Next(const std::string& what) {
    if (AtEnd()) throw LineError{"missing " + what};
    return tokens_[pos_++];
  }
  std::string Text(const std::string& what) { return Next(what).text; }
  long Number(const std::string& what) {
    Token token = Next(what);
    auto value = token.quoted ? std::nullopt : ToNumber(token.text);
    if (!value) throw LineError{"expected " + what + " (a whole number), found \"" + token.text + "\""};
    return *value;
  }
  // The rest of the line: one quoted text, or the words as written.
  std::string Rest(const std::string& what) {
    if (AtEnd()) throw LineError{"missing " + what};
    if (tokens_[pos_].quoted && pos_ + 1 == tokens_.size()) return tokens_[pos_++].text;
    std::string rest = line_.substr(tokens_[pos_].offset);
    pos_ = tokens_.size();
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
    return rest;
  }
  void End() {
    if (!AtEnd()) throw LineError{"unexpected \"" + tokens_[pos_].text + "\" at the end of the line"};
  }
  std::string Found() const {
    return AtEnd() ? ", found the end of the line" : ", found \"" + tokens_[pos_].text + "\"";
  }

  MessageRef Message(const std::string& what) {
    Token token = Next(what);
    MessageRef ref;
    std::string digits =
        !token.quoted && token.text.size() > 1 && token.text[0] == '#' ? token.text.substr(1) : token.text;
    if (auto id = token.quoted ? std::nullopt : ToNumber(digits); id && *id > 0) {
      ref.id = static_cast<int>(*id);
    } else {
      ref.subject = token.text;
    }
    return ref;
  }

  ScriptTarget Target(bool allowParts) {
    ScriptTarget target;
    if (Accept("window")) {
      target.kind = ScriptTarget::Kind::Window;
      long n = Number("the window's number");
      if (n < 1) throw LineError{"window numbers start at 1"};
      target.window = static_cast<int>(n);
    } else if (Accept("main")) {
      target.kind = ScriptTarget::Kind::Main;
    } else if (allowParts && Accept("list")) {
      target.kind = ScriptTarget::Kind::List;
    } else if (allowParts && Accept("tree")) {
      target.kind = ScriptTarget::Kind::Tree;
    } else {
      throw LineError{std::string("expected ") +
                      (allowParts ? "main, list, tree or window N" : "main or window N") + Found()};
    }
    return target;
  }
  ScriptTarget WindowTarget() {
    Expect("window", "and the window's number");
    ScriptTarget target{ScriptTarget::Kind::Window, 0};
    long n = Number("the window's number");
    if (n < 1) throw LineError{"window numbers start at 1"};
    target.window = static_cast<int>(n);
    return target;
  }
  // "in window N" / "in main" at the end of a line.
  ScriptTarget OptionalIn() {
    if (!Accept("in")) return {};
    return Target(false);
  }

 private:
  const std::string& line_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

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

void ParseExpect(LineParser& p, Command& c) {
  Expectation& e = c.expect;
  e.negated = p.Accept("no") || p.Accept("not");
  auto refuseNegation = [&](const char* what) {
    if (e.negated) throw LineError{std::string("\"no\" cannot be used with expect ") + what};
  };
  if (p.Accept("window")) {
    if (p.Accept("count")) {
      refuseNegation("window count");
      e.kind = ExpectKind::WindowCount;
      c.number = p.Number("the number of windows");
    } else {
      refuseNegation("window");
      long n = p.Number("\"count\" or the window's number");
      c.target = {ScriptTarget::Kind::Window, static_cast<int>(n)};
      if (n < 1) throw LineError{"window numbers start at 1"};
      e.kind = ExpectKind::WindowField;
      c.field = ParseField(p);
      c.words.push_back(p.Text("the expected text"));
    }
  } else if (p.Accept("message")) {
    if (p.Accept("count")) {
      refuseNegation("message count");
      e.kind = ExpectKind::MessageCount;
      c.number = p.Number("the number of messages");
    } else {
      e.kind = ExpectKind::Message;
      c.messages.push_back(p.Message("the message's subject"));
    }
    p.Expect("in", "and the folder");
    p.Accept("folder");
    c.folder = FolderArg(p);
  } else if (p.Accept("folder")) {
    e.kind = ExpectKind::Folder;
    c.folder = FolderArg(p);
  } else if (p.Accept("menu")) {
    refuseNegation("menu (use the state absent)");
    e.kind = ExpectKind::Menu;
    c.words.push_back(p.Text("the menu path"));
    e.state = ParseControlState(p);
    c.target = p.OptionalIn();
  } else if (p.Accept("button")) {
    refuseNegation("button (use the state absent)");
    e.kind = ExpectKind::Button;
    c.words.push_back(p.Text("the button's caption"));
    e.state = ParseControlState(p);
    c.target = p.OptionalIn();
  } else if (p.Accept("dialog")) {
    if (p.Accept("count")) {
      refuseNegation("dialog count");
      e.kind = ExpectKind::DialogCount;
      c.number = p.Number("the number of dialogs");
    } else {
      e.kind = ExpectKind::Dialog;
      c.words.push_back(p.Rest("the dialog's text"));
    }
  } else if (p.Accept("journal") || p.PeekKeyword("output")) {
    bool output = p.Accept("output");
    refuseNegation(output ? "output" : "journal");
    e.kind = output ? ExpectKind::OutputContains : ExpectKind::JournalContains;
    if (p.Accept("lacks")) {
      e.negated = true;
    } else {
      p.Expect("contains", "or \"lacks\"");
    }
    c.words.push_back(p.Rest("the text to look for"));
  } else if (p.Accept("selected")) {
    refuseNegation("selected (use expect selected none)");
    e.kind = ExpectKind::Selected;
    if (!p.Accept("none")) {
      while (!p.AtEnd()) c.messages.push_back(p.Message("a message"));
      if (c.messages.empty()) throw LineError{"missing the selected messages (or none)"};
    }
  } else if (p.Accept("focus")) {
    refuseNegation("focus");
    e.kind = ExpectKind::Focus;
    c.target = p.Target(true);
  } else if (p.Accept("active")) {
    refuseNegation("active");
    e.kind = ExpectKind::Active;
    c.target = p.Target(false);
  } else if (p.Accept("content")) {
    e.kind = ExpectKind::ContentShown;
    p.Accept("shown");
  } else if (p.Accept("list")) {
    refuseNegation("list");
    if (p.Accept("items")) {
      e.kind = ExpectKind::ListItems;
      c.number = p.Number("the number of items");
    } else if (p.Accept("selected")) {
      e.kind = ExpectKind::ListSelected;
      if (p.Accept("none")) {
        c.number = -1;
      } else {
        c.number = p.Number("the index of the first selected item (or none)");
      }
    } else {
      throw LineError{"expected \"items\" or \"selected\" after expect list" + p.Found()};
    }
  } else if (p.Accept("plugins")) {
    refuseNegation("plugins");
    e.kind = ExpectKind::PluginCount;
    c.number = p.Number("the number of plug-ins");
  } else if (p.Accept("sent")) {
    e.kind = ExpectKind::Sent;
    c.messages.push_back(p.Message("the sent message's subject"));
  } else {
    throw LineError{
        "unknown expectation" + p.Found() +
        " (window, message, folder, menu, button, dialog, journal, output, selected, focus, active, "
        "content, list, plugins, sent)"};
  }
  p.End();
}

void ParseCommand(LineParser& p, Command& c) {
  Token verb = p.Next("a command");
  std::string v = AsciiLower(verb.text);
  if (verb.quoted) throw LineError{"a line must start with a command, not with quoted text"};
  if (v == "echo") {
    c.verb = Verb::Echo;
    if (!p.AtEnd()) c.words.push_back(p.Rest("text"));
    return;
  }
  if (v == "start") {
    c.verb = Verb::Start;
  } else if (v == "shutdown") {
    c.verb = Verb::Shutdown;
  } else if (v == "wait") {
    c.verb = Verb::Wait;
    c.number = p.Number("the time to wait in milliseconds");
    p.Accept("ms");
  } else if (v == "select") {
    if (p.Accept("folder")) {
      c.verb = Verb::SelectFolder;
      c.folder = FolderArg(p);
    } else if (p.Accept("message") || p.Accept("messages")) {
      c.verb = Verb::SelectMessages;
      if (!p.Accept("none")) {
        while (!p.AtEnd()) c.messages.push_back(p.Message("a message"));
        if (c.messages.empty()) throw LineError{"missing the messages to select (subjects, ids or none)"};
      }
    } else if (p.Accept("none")) {
      c.verb = Verb::SelectMessages;
    } else {
      throw LineError{"expected \"folder\", \"message\", \"messages\" or \"none\" after select" + p.Found()};
    }
  } else if (v == "focus") {
    c.verb = Verb::Focus;
    c.target = p.Target(true);
  } else if (v == "activate") {
    c.verb = Verb::Activate;
    c.target = p.Target(false);
  } else if (v == "key") {
    c.verb = Verb::Key;
    Token chord = p.Next("the key (for example Ctrl+S)");
    c.key = ParseChord(chord.text);
    if (p.Accept("repeat")) c.number = p.Number("the number of auto-repeats");
  } else if (v == "click") {
    if (p.Accept("menu")) {
      c.verb = Verb::ClickMenu;
      c.words.push_back(p.Text("the menu path (for example Message/Quillpost...)"));
    } else if (p.Accept("button")) {
      c.verb = Verb::ClickButton;
      c.words.push_back(p.Text("the button's caption"));
    } else {
      throw LineError{"expected \"menu\" or \"button\" after click" + p.Found()};
    }
    c.target = p.OptionalIn();
  } else if (v == "open") {
    c.verb = Verb::Open;
    if (p.Accept("message")) c.messages.push_back(p.Message("the message to open"));
  } else if (v == "compose") {
    c.verb = Verb::Compose;
  } else if (v == "edit") {
    c.verb = Verb::Edit;
    c.target = p.WindowTarget();
    c.field = ParseField(p);
    c.words.push_back(p.Text("the new text"));
  } else if (v == "send" || v == "close") {
    c.verb = v == "send" ? Verb::Send : Verb::Close;
    c.target = p.WindowTarget();
  } else if (v == "receive") {
    c.verb = Verb::Receive;
    c.words.push_back(p.Text("the new message's subject"));
    while (!p.AtEnd()) {
      if (p.Accept("from")) {
        c.from = p.Text("the sender");
      } else if (p.Accept("to")) {
        c.to = p.Text("the recipient");
      } else if (p.Accept("body")) {
        c.body = p.Text("the body text");
      } else if (p.Accept("in")) {
        p.Accept("folder");
        c.folder = FolderArg(p);
      } else {
        throw LineError{"expected from, to, body or in" + p.Found()};
      }
    }
  } else if (v == "create") {
    p.Expect("folder", "after create");
    c.verb = Verb::CreateFolder;
    c.words.push_back(p.Text("the new folder's name"));
    if (p.Accept("in")) c.folder = FolderArg(p);
  } else if (v == "rename") {
    p.Expect("folder", "after rename");
    c.verb = Verb::RenameFolder;
    c.folder = FolderArg(p);
    p.Expect("to", "and the new name");
    c.words.push_back(p.Text("the new name"));
  } else if (v == "move") {
    p.Expect("folder", "after move");
    c.verb = Verb::MoveFolder;
    c.folder = FolderArg(p);
    p.Expect("to", "and the new parent folder (or root)");
    c.words.push_back(p.Accept("root") ? std::string() : p.Text("the new parent folder"));
  } else if (v == "delete") {
    if (p.Accept("folder")) {
      c.verb = Verb::DeleteFolder;
      c.folder = FolderArg(p);
    } else if (p.Accept("message")) {
      c.verb = Verb::DeleteMessage;
      c.messages.push_back(p.Message("the message to delete"));
    } else {
      throw LineError{"expected \"folder\" or \"message\" after delete" + p.Found()};
    }
  } else if (v == "answer") {
    p.Expect("dialog", "after answer");
    c.verb = Verb::AnswerDialog;
    std::string answer = p.Text("the answer (OK, Cancel, Yes, No, Retry, Abort, Ignore)");
    auto it = DialogAnswers().find(AsciiLower(answer));
    if (it == DialogAnswers().end())
      throw LineError{"unknown answer \"" + answer + "\" (OK, Cancel, Yes, No, Retry, Abort, Ignore)"};
    c.number = it->second;
    c.words.push_back(answer);
  } else if (v == "show") {
    c.verb = Verb::Show;
    if (p.PeekKeyword("window")) {
      c.target = p.WindowTarget();
    } else if (!p.AtEnd()) {
      static const char* parts[] = {"menus", "toolbars", "folders", "messages", "windows", "dialogs"};
      c.field = AsciiLower(p.Text("what to show"));
      if (std::find(std::begin(parts), std::end(parts), c.field) == std::end(parts))
        throw LineError{"unknown part \"" + c.field +
                        "\" to show (menus, toolbars, folders, messages, windows, "
                        "dialogs, window N)"};
    }
  } else if (v == "journal") {
    if (p.PeekKeyword("clear") && !p.PeekKeyword("clear", 1)) {
      p.Accept("clear");
      c.verb = Verb::JournalClear;
    } else {
      c.verb = Verb::Journal;
      if (!p.AtEnd()) c.words.push_back(p.Rest("the filter"));
    }
  } else if (v == "expect") {
    c.verb = Verb::Expect;
    ParseExpect(p, c);
  } else {
    throw LineError{"unknown command \"" + verb.text + "\""};
  }
  p.End();
}

std::string DescribeRef(const MessageRef& ref) {
  if (!ref.id) return Quote(ref.subject);
  std::string text = "#";
  text += std::to_string(ref.id);
  return text;
}

const char* VerbName(Verb verb) {
  switch (verb) {
    case Verb::Echo:
      return "echo";
    case Verb::Start:
      return "start";
    case Verb::Shutdown:
      return "shutdown";
    case Verb::Wait:
      return "wait";
    case Verb::SelectFolder:
      return "select-folder";
    case Verb::SelectMessages:
      return "select-messages";
    case Verb::Focus:
      return "focus";
    case Verb::Activate:
      return "activate";
    case Verb::Key:
      return "key";
    case Verb::ClickMenu:
      return "click-menu";
    case Verb::ClickButton:
      return "click-button";
    case Verb::Open:
      return "open";
    case Verb::Compose:
      return "compose";
    case Verb::Edit:
      return "edit";
    case Verb::Send:
      return "send";
    case Verb::Close:
      return "close";
    case Verb::Receive:
      return "receive";
    case Verb::CreateFolder:
      return "create-folder";
    case Verb::RenameFolder:
      return "rename-folder";
    case Verb::MoveFolder:
      return "move-folder";
    case Verb::DeleteFolder:
      return "delete-folder";
    case Verb::DeleteMessage:
      return "delete-message";
    case Verb::AnswerDialog:
      return "answer-dialog";
    case Verb::Show:
      return "show";
    case Verb::Journal:
      return "journal";
    case Verb::JournalClear:
      return "journal-clear";
    case Verb::Expect:
      return "expect";
  }
  return "?";
}

const char* ExpectName(ExpectKind kind) {
  switch (kind) {
    case ExpectKind::WindowCount:
      return "window-count";
    case ExpectKind::Message:
      return "message";
    case ExpectKind::MessageCount:
      return "message-count";
    case ExpectKind::Folder:
      return "folder";
    case ExpectKind::Menu:
      return "menu";
    case ExpectKind::Button:
      return "button";
    case ExpectKind::Dialog:
      return "dialog";
    case ExpectKind::DialogCount:
      return "dialog-count";
    case ExpectKind::JournalContains:
      return "journal-contains";
    case ExpectKind::OutputContains:
      return "output-contains";
    case ExpectKind::Selected:
      return "selected";
    case ExpectKind::Focus:
      return "focus";
    case ExpectKind::Active:
      return "active";
    case ExpectKind::ContentShown:
      return "content";
    case ExpectKind::ListItems:
      return "list-items";
    case ExpectKind::ListSelected:
      return "list-selected";
    case ExpectKind::PluginCount:
      return "plugins";
    case ExpectKind::Sent:
      return "sent";
    case ExpectKind::WindowField:
      return "window-field";
  }
  return "?";
}

}  // namespace

std::string KeyChordText(unsigned vk, bool ctrl, bool shift, bool alt) {
  return std::string(ctrl ? "Ctrl+" : "") + (shift ? "Shift+" : "") + (alt ? "Alt+" : "") +
         KeyDisplayName(vk);
}

KeyChord ParseKeyChord(const std::string& text) {
  try {
    return ParseChord(text);
  } catch (const LineError& e) {
    throw ScriptError(e.message);
  }
}

Script ParseScript(const std::string& text, const std::string& name) {
  Script script;
  script.name = name;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    Command command;
    command.line = number;
    command.source = line.substr(first);
    while (!command.source.empty() && std::isspace(static_cast<unsigned char>(command.source.back())))
      command.source.pop_back();
    try {
      LineParser parser(command.source, Tokenize(command.source));
      ParseCommand(parser, command);
    } catch (const LineError& e) {
      throw ScriptError(name + ":" + std::to_string(number) + ": " + e.message);
    }
    script.commands.push_back(std::move(command));
  }
  return script;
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

std::string Describe(const Command& c) {
  std::string out = VerbName(c.verb);
  if (c.verb == Verb::Expect)
    out += std::string(" ") + (c.expect.negated ? "not " : "") + ExpectName(c.expect.kind);
  if (c.verb == Verb::Key) out += " " + c.key.text;
  if (c.verb == Verb::Wait || c.verb == Verb::AnswerDialog || c.number != 0)
    out += " n=" + std::to_string(c.number);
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

}  // namespace sim
