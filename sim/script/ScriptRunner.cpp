// Runs oehost scripts: each command as the user or the host would do it, and the expectations.
#include "Commands.h"
#include "Runner.h"

#include <winapi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "sim/CaseFold.h"
#include "sim/Text.h"
#include "sim/host/HostPlatform.h"

namespace sim::script {

// Plays a parsed script against a host, command by command, and turns the outcome into an exit
// code. RunScript builds a Runner whose Run echoes each command and hands it to Step, where
// exceptions become counted failures; Execute then sends expectations to Check and other commands
// to the run function of their table row. The lookup helpers turn names, numbers and paths from
// the script into folders, messages, windows and menu entries, and either throw StepError or
// return an empty result when nothing matches. The counters run on across steps, so a failing
// command does not stop the ones after it.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part is pushed even when it is empty, so the result has at least one element;
  // ResolveMenu relies on that when it reads parts[0]. "File/" gives "File" and "".
  parts.push_back(part);
  return parts;
}

// Reduces a caption to the words a script would write: the shortcut text after a tab or a double
// space is cut, mnemonic marks and trailing spaces go, and case is folded. "&Save\tCtrl+S" is
// "Save" before the fold.
std::u16string Normalized(const std::u16string& caption) {
  std::u16string text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    char16_t ch = caption[i];
    if (ch == u'\t') break;
    if (ch == u' ' && i + 1 < caption.size() && caption[i + 1] == u' ') break;
    // A doubled ampersand stands for a literal one, so "R&&D" gives "R&D"; a single one only marks
    // the mnemonic and is dropped.
    if (ch == u'&') {
      if (i + 1 < caption.size() && caption[i + 1] == u'&') {
        text += u'&';
        ++i;
      }
      continue;
    }
    text += ch;
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return FoldCase(text);
}

std::u16string U16(const std::string& utf8) {
  return FromUtf8Lossy(utf8);
}

std::string Q(const std::string& text) {
  return "\"" + text + "\"";
}
std::string Q(const std::u16string& text) {
  return Q(ToUtf8(text));
}

// Window ids travel as long; the step through intptr_t makes the integer pointer-sized before it
// becomes a handle. ToId goes the other way.
HWND ToHwnd(long id) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(id));
}
long ToId(HWND window) {
  return static_cast<long>(reinterpret_cast<std::intptr_t>(window));
}

// Once quitting_ is set, no further command is echoed or run, but the shutdown and the summary
// still follow.
int Runner::Run() {
  for (const Command& command : script_.commands) {
    if (quitting_) break;
    host_.Print("> " + command.source, false);
    Step(command);
  }
  // The script may have stopped the host already or never started it, so only a running one is
  // shut down.
  if (shutdownAtEnd_ && host_.Running()) {
    host_.Print(quitting_ ? "(quit: shutting down)" : "(end of script: shutting down)", false);
    host_.Shutdown();
  }
  return Finish();
}

// Keeps one failing command from ending the script. A StepError means the command could not be
// carried out; other standard exceptions are reported as errors. Check handles StepError itself,
// so from an expectation only the second kind arrives here.
void Runner::Step(const Command& command) {
  line_ = command.line;
  try {
    Execute(command);
  } catch (const StepError& e) {
    Fail("line " + std::to_string(line_) + ": cannot " + command.source + ": " + e.what());
  } catch (const std::exception& e) {
    Fail("line " + std::to_string(line_) + ": error in " + command.source + ": " + e.what());
  }
}

// Failures include commands that could not run as well as expectations that did not hold, so their
// number can exceed the number of expectations.
int Runner::Finish() {
  std::ostringstream summary;
  summary << "oehost: " << script_.name << ": " << expectations_
          << (expectations_ == 1 ? " expectation, " : " expectations, ") << failures_
          << (failures_ == 1 ? " failure" : " failures");
  host_.Print(summary.str(), false);
  return failures_ ? 1 : 0;
}

void Runner::Fail(const std::string& text) {
  ++failures_;
  host_.Print(text, false);
}

// Started is tested first so that the message tells a host that was never started from one that
// has ended.
void Runner::RequireRunning() {
  if (!host_.Started()) throw StepError("the host has not started (use start first)");
  if (!host_.Running()) throw StepError("the host has shut down");
}

int Runner::Folder(const std::string& name) {
  auto id = FindFolder(Sim(), name);
  if (!id) throw StepError("no folder " + Q(name));
  return *id;
}

// A nonzero ref.id wins and is only checked for existence, in whatever folder the message lies.
// Otherwise the subject is looked up in folderId first and then in the whole store. A negative
// folderId means no preferred folder.
int Runner::MessageId(const MessageRef& ref, int folderId) {
  const Store& store = Sim().GetStore();
  if (ref.id) {
    if (!store.FindMessage(ref.id)) throw StepError("no message #" + std::to_string(ref.id));
    return ref.id;
  }
  if (int id = FindSubject(ref.subject, folderId)) return id;
  if (folderId >= 0)
    if (int id = FindSubject(ref.subject, -1)) return id;
  throw StepError("no message " + Q(ref.subject));
}

// Returns the first message whose subject is equal, case included, or 0 for none, so 0 cannot
// serve as a message id. Among equal subjects the order of folders and then of messages decides.
int Runner::FindSubject(const std::string& subject, int folderId) {
  const Store& store = Sim().GetStore();
  std::u16string wanted = U16(subject);
  auto inFolder = [&](int id) -> int {
    const auto* folder = store.FindFolder(id);
    if (!folder) return 0;
    for (int msgId : folder->messages) {
      const Message* m = store.FindMessage(msgId);
      if (m && m->Header(header::Subject) == wanted) return msgId;
    }
    return 0;
  };
  if (folderId >= 0) return inFolder(folderId);
  for (int id : store.FolderOrder())
    if (int found = inFolder(id)) return found;
  return 0;
}

// Gives a non-null handle or throws a StepError that says which window is lacking, so callers need
// no null check.
HWND Runner::Window(const ScriptTarget& target) {
  switch (target.kind) {
    case ScriptTarget::Kind::Main:
      if (!Win().MainWindow()) throw StepError("there is no main window yet");
      return Win().MainWindow();
    case ScriptTarget::Kind::List:
      if (!Win().ListView()) throw StepError("the message list is not shown yet");
      return Win().ListView();
    case ScriptTarget::Kind::Tree:
      if (!Win().TreeView()) throw StepError("the folder tree is not shown yet");
      return Win().TreeView();
    case ScriptTarget::Kind::Window:
      if (HWND window = Win().MessageWindow(target.window)) return window;
      throw StepError("window " + std::to_string(target.window) + " is not open");
    case ScriptTarget::Kind::None:
      break;
  }
  throw StepError("no window named");
}

// An id of 0 addresses the main window in the simulator's menu and toolbar calls. A message window
// that is not open throws in Window rather than falling back to 0, which would pick the main
// window's menus.
long Runner::MsgWndId(const ScriptTarget& target) {
  return target.kind == ScriptTarget::Kind::Window ? ToId(Window(target)) : 0;
}

// Follows a path such as "Tools/Options" through the menus. The result is empty if a part is not
// found, an empty chain if the path names only a top menu, and otherwise one entry for each level
// with the target last. *top stays set when a deeper part fails. The pointers lead into menus, so
// the caller must keep that vector alive and unchanged.
std::optional<std::vector<const MenuEntryView*>> Runner::ResolveMenu(const std::vector<MenuView>& menus,
                                                                     const std::string& path,
                                                                     const MenuView** top) {
  std::vector<std::string> parts = SplitPath(path);
  *top = nullptr;
  for (const MenuView& menu : menus)
    if (CaptionMatches(menu.caption, parts[0])) {
      *top = &menu;
      break;
    }
  if (!*top) return std::nullopt;
  std::vector<const MenuEntryView*> chain;
  const std::vector<MenuEntryView>* level = &(*top)->entries;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const MenuEntryView* found = nullptr;
    for (const MenuEntryView& entry : *level)
      if (!entry.separator && CaptionMatches(entry.caption, parts[i])) {
        found = &entry;
        break;
      }
    if (!found) return std::nullopt;
    chain.push_back(found);
    level = &found->subItems;
  }
  return chain;
}

// Searches depth-first: a button is compared before its sub-buttons, and those before its next
// sibling. The result points into bars and is valid only as long as they are.
const ButtonView* Runner::FindButton(const std::vector<ToolbarView>& bars, const std::string& caption) {
  // A std::function gives the lambda a name by which it can call itself for sub-buttons.
  std::function<const ButtonView*(const std::vector<ButtonView>&)> search =
      [&](const std::vector<ButtonView>& buttons) -> const ButtonView* {
    for (const ButtonView& b : buttons) {
      if (!b.separator && CaptionMatches(b.caption, caption)) return &b;
      if (const ButtonView* sub = search(b.subButtons)) return sub;
    }
    return nullptr;
  };
  for (const ToolbarView& bar : bars)
    if (const ButtonView* b = search(bar.buttons)) return b;
  return nullptr;
}

void Runner::Opened(long id) {
  // The list is synchronized before the number is asked for, so that a window just opened has been
  // taken in.
  Win().SyncMessageWindows();
  host_.Print("host: opened window " + std::to_string(Win().NumberOf(ToHwnd(id))));
}

// Sends the chord as one batch: modifiers down, key down, key up, modifiers up in reverse order. A
// repeat is another key-down without a key-up between, as from a held key. Ctrl+Shift+A with 2
// repeats makes 2 + 3 + 1 + 2 = 8 events.
void Runner::PressKey(const KeyChord& key, int repeats) {
  std::vector<WORD> mods;
  if (key.ctrl) mods.push_back(VK_CONTROL);
  if (key.shift) mods.push_back(VK_SHIFT);
  if (key.alt) mods.push_back(VK_MENU);
  std::vector<INPUT> inputs;
  auto add = [&](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(in);
  };
  for (WORD m : mods) add(m, false);
  for (int i = 0; i <= repeats; ++i) add(static_cast<WORD>(key.vk), false);
  add(static_cast<WORD>(key.vk), true);
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) add(*it, true);
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // SendInput returns how many events it inserted; a lower number means the chord did not arrive
  // whole.
  if (sent != inputs.size())
    throw StepError("the keyboard took only " + std::to_string(sent) + " key events");
  // Real input arrives through the system's queue a moment later; emulated input is there at once.
  if (!hostplatform::Emulated()) hostplatform::PassTime(50);
}

void Runner::Print(const std::string& block, bool searchable) {
  std::istringstream in(block);
  std::string l;
  while (std::getline(in, l)) host_.Print(l, searchable);
}

std::string Runner::Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Runner::States(bool enabled, bool visible, bool checkable, bool checked) {
  std::string s = enabled ? " enabled" : " disabled";
  s += visible ? ", visible" : ", hidden";
  if (checkable) s += checked ? ", checked" : ", unchecked";
  return s;
}

// Meant for a control that was found, so "present" holds and "absent" does not, whatever the
// flags. A missing control is for the caller to settle.
bool Runner::ControlState(const std::string& state, bool enabled, bool visible, bool checked) {
  if (state == "present") return true;
  if (state == "absent") return false;
  if (state == "enabled") return enabled;
  if (state == "disabled") return !enabled;
  if (state == "visible") return visible;
  if (state == "hidden") return !visible;
  if (state == "checked") return checked;
  if (state == "unchecked") return !checked;
  return false;
}

// A folder that does not exist reads the same as an empty one, and an id without a message is
// shown with "?".
std::string Runner::SubjectsIn(int folderId) {
  const Store& store = Sim().GetStore();
  const auto* folder = store.FindFolder(folderId);
  if (!folder || folder->messages.empty()) return "the folder is empty";
  std::string text;
  for (int id : folder->messages) {
    if (!text.empty()) text += ", ";
    const Message* m = store.FindMessage(id);
    text += '#';
    text += std::to_string(id);
    text += ' ';
    text += m ? Q(m->Header(header::Subject)) : std::string("?");
  }
  return text;
}

std::string Runner::MessageList(const std::vector<int>& ids) {
  std::string text;
  for (int id : ids) {
    if (!text.empty()) text += ", ";
    const Message* m = Sim().GetStore().FindMessage(id);
    text += '#';
    text += std::to_string(id);
    if (m) {
      text += ' ';
      text += Q(m->Header(header::Subject));
    }
  }
  return text;
}

std::string Runner::DialogTexts(const std::vector<hostplatform::DialogRecord>& dialogs) {
  if (dialogs.empty()) return "no dialog was shown";
  std::string text;
  for (const auto& d : dialogs) {
    if (!text.empty()) text += ", ";
    text += Q(d.text);
  }
  return text;
}

std::string Runner::LastHostLines() {
  std::vector<std::string> lines;
  std::istringstream in(host_.Output());
  std::string l;
  while (std::getline(in, l))
    if (l.rfind("host: ", 0) == 0) lines.push_back(l);
  if (lines.empty()) return "none";
  std::string text;
  // Starts at the third line from the end: with 5 lines at index 2. The size is tested first
  // because the unsigned subtraction would wrap for fewer than 3.
  for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i) {
    if (!text.empty()) text += " | ";
    text += lines[i];
  }
  return text;
}

// Expectations skip both RequireRunning and Settle, so they can be made before the start or after
// the shutdown; a check that needs a running host has to ask for it itself.
void Runner::Execute(const Command& c) {
  if (c.expect.row) return Check(c);
  if (c.row->needsHost) RequireRunning();
  c.row->run(*this, c);
  if (c.row->needsHost) host_.Settle();
}

// The expectation is counted before it is checked, so it is in the total however the check ends. A
// StepError counts as not held, with its message as what was found.
void Runner::Check(const Command& c) {
  ++expectations_;
  Outcome outcome;
  try {
    outcome = c.expect.row->check(*this, c);
  } catch (const StepError& e) {
    outcome.held = false;
    outcome.found = e.what();
  }
  if (outcome.held) {
    host_.Print("line " + std::to_string(c.line) + ": ok: " + c.source, false);
    return;
  }
  ++failures_;
  host_.Print("line " + std::to_string(c.line) + ": FAILED: " + c.source, false);
  if (!outcome.expected.empty()) host_.Print("  expected: " + outcome.expected, false);
  host_.Print("  found:    " + outcome.found, false);
}

}  // namespace sim::script

namespace sim {

// Accepts the caption as it stands or in its normalized form, so "&File" and "file" both find
// "&File". The name is normalized too, so a literal ampersand must be doubled in the script: the
// caption "R&&D" is matched by "R&&D" and not by "R&D".
bool CaptionMatches(const std::u16string& caption, const std::string& name) {
  const std::u16string wanted = script::U16(name);
  return SameTextAnyCase(caption, wanted) || script::Normalized(caption) == script::Normalized(wanted);
}

// Compares the whole text with folder names first, so a bare name finds a folder at any depth and
// a name that contains a slash is tried before it is read as a path. Of equal names the first in
// FolderOrder wins.
std::optional<int> FindFolder(Simulator& simulator, const std::string& nameOrPath) {
  const Store& store = simulator.GetStore();
  const std::u16string wanted = script::U16(nameOrPath);
  for (int id : store.FolderOrder()) {
    if (id == Store::kRootId) continue;
    if (SameTextAnyCase(store.FindFolder(id)->name, wanted)) return id;
  }
  if (nameOrPath.find('/') == std::string::npos) return std::nullopt;
  std::vector<std::string> parts = script::SplitPath(nameOrPath);
  // A path may start at the top folder itself ("Local Folders/Inbox") or below it ("Projects/Archive").
  if (parts.size() > 1 && SameTextAnyCase(store.Root().name, script::U16(parts[0])))
    parts.erase(parts.begin());
  // Each part is sought only among the direct children of the folder reached so far.
  // "Projects/Archive" goes from the root to Projects and then to the Archive inside it, even if
  // another Archive exists elsewhere.
  int at = Store::kRootId;
  for (const std::string& part : parts) {
    const std::u16string wantedPart = script::U16(part);
    int next = -1;
    for (int child : store.FindFolder(at)->children)
      if (SameTextAnyCase(store.FindFolder(child)->name, wantedPart)) {
        next = child;
        break;
      }
    if (next < 0) return std::nullopt;
    at = next;
  }
  return at;
}

// The runner lives only for this call, so its counts start afresh for each script.
int RunScript(Host& host, const Script& script, bool shutdownAtEnd) {
  return script::Runner(host, script, shutdownAtEnd).Run();
}

}  // namespace sim
