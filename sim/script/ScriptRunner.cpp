// Runs oehost scripts: each command as the user or the host would do it, and the expectations.
#include "sim/host/ScriptRunner.h"

#include <winapi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "sim/Text.h"
#include "sim/host/HostPlatform.h"

namespace sim {
namespace {

// A step that cannot be done: reported with its line, the run goes on.
struct StepError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::u16string U16(const std::string& utf8) {
  return FromUtf8Lossy(utf8);
}

std::string Q(const std::string& text) {
  return "\"" + text + "\"";
}
std::string Q(const std::u16string& text) {
  return Q(ToUtf8(text));
}

HWND ToHwnd(long id) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(id));
}
long ToId(HWND window) {
  return static_cast<long>(reinterpret_cast<std::intptr_t>(window));
}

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
  parts.push_back(part);
  return parts;
}

class Runner {
 public:
  Runner(Host& host, const Script& script, bool shutdownAtEnd)
      : host_(host), script_(script), shutdownAtEnd_(shutdownAtEnd) {}

  int Run() {
    for (const Command& command : script_.commands) {
      line_ = command.line;
      host_.Print("> " + command.source, false);
      try {
        Execute(command);
      } catch (const StepError& e) {
        Fail("line " + std::to_string(line_) + ": cannot " + command.source + ": " + e.what());
      } catch (const std::exception& e) {
        Fail("line " + std::to_string(line_) + ": error in " + command.source + ": " + e.what());
      }
    }
    if (shutdownAtEnd_ && host_.Running()) {
      host_.Print("(end of script: shutting down)", false);
      host_.Shutdown();
    }
    std::ostringstream summary;
    summary << "oehost: " << script_.name << ": " << expectations_
            << (expectations_ == 1 ? " expectation, " : " expectations, ") << failures_
            << (failures_ == 1 ? " failure" : " failures");
    host_.Print(summary.str(), false);
    return failures_ ? 1 : 0;
  }

 private:
  Simulator& Sim() { return host_.GetSimulator(); }
  HostWindows& Win() { return host_.Windows(); }

  void Fail(const std::string& text) {
    ++failures_;
    host_.Print(text, false);
  }

  void RequireRunning() {
    if (!host_.Started()) throw StepError("the host has not started (use start first)");
    if (!host_.Running()) throw StepError("the host has shut down");
  }

  // --- names to objects -------------------------------------------------------------------------------

  int Folder(const std::string& name) {
    auto id = FindFolder(Sim(), name);
    if (!id) throw StepError("no folder " + Q(name));
    return *id;
  }

  // Subjects are looked up in `folderId` first (when given), then in every folder.
  int MessageId(const MessageRef& ref, int folderId) {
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
  int FindSubject(const std::string& subject, int folderId) {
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

  HWND Window(const ScriptTarget& target) {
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
  long MsgWndId(const ScriptTarget& target) {
    return target.kind == ScriptTarget::Kind::Window ? ToId(Window(target)) : 0;
  }

  // "Message/Quillpost..." -> the captions as they stand; empty when some step is missing.
  std::optional<std::vector<const MenuEntryView*>> ResolveMenu(const std::vector<MenuView>& menus,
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

  const ButtonView* FindButton(const std::vector<ToolbarView>& bars, const std::string& caption) {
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

  // --- commands --------------------------------------------------------------------------------------

  void Execute(const Command& c) {
    switch (c.verb) {
      case Verb::Echo:
        host_.Print(c.words.empty() ? "" : c.words[0], false);
        return;
      case Verb::Start:
        if (host_.Started()) throw StepError("the host has started already");
        host_.Start();
        return;
      case Verb::Shutdown:
        RequireRunning();
        host_.Shutdown();
        return;
      case Verb::Wait:
        host_.Wait(static_cast<DWORD>(c.number));
        return;
      case Verb::Show:
        if (c.target.kind == ScriptTarget::Kind::Window) {
          Print(ShowMessageWindow(host_, c.target.window));
        } else {
          Print(ShowHost(host_, c.field));
        }
        return;
      case Verb::Journal: {
        const Journal& journal = Sim().GetJournal();
        std::vector<std::string> lines = c.words.empty() ? journal.Lines() : journal.Filter(c.words[0]);
        host_.Print("Journal" + (c.words.empty() ? std::string() : " lines with " + Q(c.words[0])) + " (" +
                    std::to_string(lines.size()) + "):");
        for (const auto& l : lines) host_.Print("  " + l);
        return;
      }
      case Verb::JournalClear:
        Sim().GetJournal().Clear();
        return;
      case Verb::AnswerDialog:
        if (!hostplatform::QueueDialogAnswer(static_cast<int>(c.number)))
          throw StepError("dialogs cannot be answered in advance on this platform");
        host_.Print("host: the next dialog will be answered " + c.words[0]);
        return;
      case Verb::Expect:
        Check(c);
        return;
      default:
        break;
    }
    RequireRunning();
    Act(c);
    host_.Settle();
  }

  void Act(const Command& c) {
    switch (c.verb) {
      case Verb::SelectFolder: {
        int id = Folder(c.folder);
        Sim().SelectFolder(id);
        host_.Print("host: folder " + Q(c.folder) + " selected");
        return;
      }
      case Verb::SelectMessages: {
        std::vector<int> ids;
        for (const auto& ref : c.messages) ids.push_back(MessageId(ref, Sim().CurrentFolderId()));
        for (int id : ids) {
          const Message* m = Sim().GetStore().FindMessage(id);
          if (m && m->folderId != Sim().CurrentFolderId())
            throw StepError("message #" + std::to_string(id) + " is not in the current folder");
        }
        Sim().SelectMessages(ids);
        host_.Print("host: " + std::to_string(ids.size()) + (ids.size() == 1 ? " message" : " messages") +
                    " selected");
        return;
      }
      case Verb::Focus: {
        HWND window = Window(c.target);
        SetFocus(window);
        if (GetFocus() != window) throw StepError(Win().NameOf(window) + " did not take the focus");
        return;
      }
      case Verb::Activate: {
        HWND window = Window(c.target);
        SetActiveWindow(window);
        if (GetActiveWindow() != window) throw StepError(Win().NameOf(window) + " did not become active");
        return;
      }
      case Verb::Key:
        PressKey(c.key, static_cast<int>(c.number));
        return;
      case Verb::ClickMenu: {
        long msgWndId = MsgWndId(c.target);
        const MenuView* top = nullptr;
        std::vector<MenuView> menus = Sim().Menus(msgWndId);
        auto chain = ResolveMenu(menus, c.words[0], &top);
        if (!chain || chain->empty()) throw StepError("no menu item " + Q(c.words[0]));
        std::string exact = ToUtf8(top->caption);
        for (const MenuEntryView* e : *chain) exact += "/" + ToUtf8(e->caption);
        if (!Sim().ClickMenuItem(exact, msgWndId))
          throw StepError("the menu item " + Q(c.words[0]) + " cannot be clicked (disabled or hidden)");
        host_.Print("host: menu item " + Q(exact) + " clicked");
        return;
      }
      case Verb::ClickButton: {
        long msgWndId = MsgWndId(c.target);
        std::vector<ToolbarView> bars = Sim().Toolbars(msgWndId);
        const ButtonView* button = FindButton(bars, c.words[0]);
        if (!button) throw StepError("no toolbar button " + Q(c.words[0]));
        std::u16string caption = button->caption;
        if (!Sim().ClickToolbarButton(caption, msgWndId))
          throw StepError("the button " + Q(c.words[0]) + " cannot be clicked (disabled or hidden)");
        host_.Print("host: button " + Q(caption) + " clicked");
        return;
      }
      case Verb::Open: {
        long id = 0;
        if (c.messages.empty()) {
          if (Sim().SelectedMessages().empty()) throw StepError("no message is selected");
          id = Sim().OpenSelectedMessage();
        } else {
          id = Sim().OpenMessage(MessageId(c.messages[0], Sim().CurrentFolderId()));
        }
        if (!id) throw StepError("the host opened no window");
        Opened(id);
        return;
      }
      case Verb::Compose: {
        long id = Sim().ComposeMessage();
        if (!id) throw StepError("the host opened no window");
        Opened(id);
        return;
      }
      case Verb::Edit: {
        long id = MsgWndId(c.target);
        std::u16string text = U16(c.words[0]);
        if (c.field == "subject") Sim().SetWindowSubject(id, text);
        if (c.field == "body") Sim().SetWindowBody(id, text);
        if (c.field == "to") Sim().SetWindowTo(id, text);
        if (c.field == "cc") Sim().SetWindowCc(id, text);
        return;
      }
      case Verb::Send: {
        long id = MsgWndId(c.target);
        bool sent = Sim().SendWindow(id);
        host_.Print("host: " + Describe(c.target) + (sent ? " sent" : ": sending was cancelled"));
        return;
      }
      case Verb::Close: {
        long id = MsgWndId(c.target);
        if (!Sim().CloseWindow(id)) throw StepError(Describe(c.target) + " could not be closed");
        host_.Print("host: " + Describe(c.target) + " closed");
        return;
      }
      case Verb::Receive: {
        int folderId = 0;
        if (c.folder.empty()) {
          const sim::Folder* inbox = Sim().GetStore().FindByKind(FolderKind::Inbox);
          if (!inbox) throw StepError("the store has no Inbox (name the folder with in)");
          folderId = inbox->id;
        } else {
          folderId = Folder(c.folder);
        }
        Message message;
        message.unread = true;
        message.headers[header::Subject] = U16(c.words[0]);
        if (!c.from.empty()) message.headers[header::From] = U16(c.from);
        if (!c.to.empty()) message.headers[header::To] = U16(c.to);
        MimePart body;
        body.text = U16(c.body);
        message.parts.push_back(body);
        int id = Sim().ReceiveMessage(folderId, std::move(message));
        host_.Print("host: message #" + std::to_string(id) + " " + Q(c.words[0]) + " received");
        return;
      }
      case Verb::CreateFolder: {
        int parent = c.folder.empty() ? Store::kRootId : Folder(c.folder);
        int id = Sim().CreateFolder(parent, U16(c.words[0]));
        host_.Print("host: folder " + Q(c.words[0]) + " created (id " + std::to_string(id) + ")");
        return;
      }
      case Verb::RenameFolder:
        Sim().RenameFolder(Folder(c.folder), U16(c.words[0]));
        return;
      case Verb::MoveFolder:
        Sim().MoveFolder(Folder(c.folder), c.words[0].empty() ? Store::kRootId : Folder(c.words[0]));
        return;
      case Verb::DeleteFolder:
        Sim().DeleteFolder(Folder(c.folder));
        return;
      case Verb::DeleteMessage:
        Sim().DeleteMessage(MessageId(c.messages[0], Sim().CurrentFolderId()));
        return;
      default:
        throw StepError("not an action");
    }
  }

  void Opened(long id) {
    Win().SyncMessageWindows();
    host_.Print("host: opened window " + std::to_string(Win().NumberOf(ToHwnd(id))));
  }

  void PressKey(const KeyChord& key, int repeats) {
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
    if (sent != inputs.size())
      throw StepError("the keyboard took only " + std::to_string(sent) + " key events");
    // Real input arrives through the system's queue a moment later; emulated input is there at once.
    if (!hostplatform::Emulated()) hostplatform::PassTime(50);
  }

  void Print(const std::string& block) {
    std::istringstream in(block);
    std::string l;
    while (std::getline(in, l)) host_.Print(l);
  }

  // --- expectations ----------------------------------------------------------------------------------

  void Check(const Command& c) {
    ++expectations_;
    std::string expected, found;
    bool held = false;
    try {
      held = Evaluate(c, expected, found);
    } catch (const StepError& e) {
      held = false;
      found = e.what();
    }
    if (held) {
      host_.Print("line " + std::to_string(c.line) + ": ok: " + c.source, false);
      return;
    }
    ++failures_;
    host_.Print("line " + std::to_string(c.line) + ": FAILED: " + c.source, false);
    if (!expected.empty()) host_.Print("  expected: " + expected, false);
    host_.Print("  found:    " + found, false);
  }

  static std::string Count(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  }

  bool Evaluate(const Command& c, std::string& expected, std::string& found) {
    const Expectation& e = c.expect;
    switch (e.kind) {
      case ExpectKind::WindowCount: {
        long n = static_cast<long>(Sim().MessageWindows().size());
        expected = Count(c.number, "message window", "message windows");
        found = Count(n, "message window", "message windows");
        return n == c.number;
      }
      case ExpectKind::Message: {
        int folderId = Folder(c.folder);
        bool present = c.messages[0].id
                           ? (Sim().GetStore().FindMessage(c.messages[0].id) &&
                              Sim().GetStore().FindMessage(c.messages[0].id)->folderId == folderId)
                           : FindSubject(c.messages[0].subject, folderId) != 0;
        expected = std::string(e.negated ? "no message " : "a message ") +
                   (c.messages[0].id ? "#" + std::to_string(c.messages[0].id) : Q(c.messages[0].subject)) +
                   " in " + Q(c.folder);
        found = SubjectsIn(folderId);
        return present != e.negated;
      }
      case ExpectKind::MessageCount: {
        int folderId = Folder(c.folder);
        long n = static_cast<long>(Sim().GetStore().FindFolder(folderId)->messages.size());
        expected = Count(c.number, "message", "messages") + " in " + Q(c.folder);
        found = Count(n, "message", "messages") + ": " + SubjectsIn(folderId);
        return n == c.number;
      }
      case ExpectKind::Folder: {
        bool present = FindFolder(Sim(), c.folder).has_value();
        expected = std::string(e.negated ? "no folder " : "a folder ") + Q(c.folder);
        found = present ? "it exists" : "no such folder";
        return present != e.negated;
      }
      case ExpectKind::Menu: {
        long msgWndId = MsgWndId(c.target);
        const MenuView* top = nullptr;
        std::vector<MenuView> menus = Sim().Menus(msgWndId);
        auto chain = ResolveMenu(menus, c.words[0], &top);
        const MenuEntryView* item = chain && !chain->empty() ? chain->back() : nullptr;
        expected = "menu item " + Q(c.words[0]) + " " + e.state;
        if (!item) {
          found = "no such menu item";
          return e.state == "absent";
        }
        found = "menu item " + Q(item->caption) +
                States(item->enabled, item->visible, item->checkable, item->checked);
        return ControlState(e.state, item->enabled, item->visible, item->checked);
      }
      case ExpectKind::Button: {
        long msgWndId = MsgWndId(c.target);
        std::vector<ToolbarView> bars = Sim().Toolbars(msgWndId);
        const ButtonView* b = FindButton(bars, c.words[0]);
        expected = "button " + Q(c.words[0]) + " " + e.state;
        if (!b) {
          found = "no such button";
          return e.state == "absent";
        }
        found = "button " + Q(b->caption) + States(b->enabled, b->visible, b->checkable, b->checked);
        return ControlState(e.state, b->enabled, b->visible, b->checked);
      }
      case ExpectKind::Dialog: {
        if (!hostplatform::DialogsRecorded()) throw StepError("dialogs are not recorded on this platform");
        auto dialogs = hostplatform::Dialogs();
        bool present = std::any_of(dialogs.begin(), dialogs.end(), [&](const auto& d) {
          return d.text.find(c.words[0]) != std::string::npos ||
                 d.caption.find(c.words[0]) != std::string::npos;
        });
        expected = std::string(e.negated ? "no dialog with " : "a dialog with ") + Q(c.words[0]);
        found = DialogTexts(dialogs);
        return present != e.negated;
      }
      case ExpectKind::DialogCount: {
        if (!hostplatform::DialogsRecorded()) throw StepError("dialogs are not recorded on this platform");
        auto dialogs = hostplatform::Dialogs();
        expected = Count(c.number, "dialog", "dialogs");
        found = Count(static_cast<long>(dialogs.size()), "dialog", "dialogs") + ": " + DialogTexts(dialogs);
        return static_cast<long>(dialogs.size()) == c.number;
      }
      case ExpectKind::JournalContains: {
        auto lines = Sim().GetJournal().Filter(c.words[0]);
        expected = std::string(e.negated ? "no journal line with " : "a journal line with ") + Q(c.words[0]);
        found = lines.empty()
                    ? "no such line (" +
                          Count(static_cast<long>(Sim().GetJournal().Lines().size()), "line", "lines") +
                          " in the journal)"
                    : Q(lines.front()) +
                          (lines.size() > 1 ? " and " + std::to_string(lines.size() - 1) + " more" : "");
        return lines.empty() == e.negated;
      }
      case ExpectKind::OutputContains: {
        bool present = host_.Output().find(c.words[0]) != std::string::npos;
        expected = std::string(e.negated ? "no output with " : "output with ") + Q(c.words[0]);
        found = present ? "it was printed" : "not printed (host lines so far: " + LastHostLines() + ")";
        return present != e.negated;
      }
      case ExpectKind::Selected: {
        std::vector<int> wanted;
        for (const auto& ref : c.messages) wanted.push_back(MessageId(ref, Sim().CurrentFolderId()));
        std::vector<int> selected = Sim().SelectedMessages();
        expected = wanted.empty() ? "nothing selected" : MessageList(wanted);
        found = selected.empty() ? "nothing selected" : MessageList(selected);
        return wanted == selected;
      }
      case ExpectKind::Focus:
      case ExpectKind::Active: {
        HWND now = e.kind == ExpectKind::Focus ? GetFocus() : GetActiveWindow();
        HWND want = Window(c.target);
        expected = Win().NameOf(want);
        found = Win().NameOf(now);
        return now == want;
      }
      case ExpectKind::ContentShown: {
        bool shown = Win().ContentShown();
        expected = e.negated ? "content not shown" : "content shown";
        found = shown ? "content shown" : "content not shown";
        return shown != e.negated;
      }
      case ExpectKind::ListItems:
      case ExpectKind::ListSelected: {
        HWND list = Win().ListView();
        if (!list) throw StepError("the message list is not shown");
        long answer = e.kind == ExpectKind::ListItems
                          ? static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0))
                          : static_cast<long>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                           MAKELPARAM(LVNI_SELECTED, 0)));
        expected = std::to_string(c.number);
        found = std::to_string(answer);
        return answer == c.number;
      }
      case ExpectKind::PluginCount: {
        expected = Count(c.number, "plug-in", "plug-ins");
        auto loaded = host_.Plugins().Loaded();
        found = Count(static_cast<long>(loaded.size()), "plug-in", "plug-ins");
        for (const auto& id : loaded) found += " " + id;
        return static_cast<long>(loaded.size()) == c.number;
      }
      case ExpectKind::Sent: {
        const auto& sent = Sim().SentMessages();
        const std::u16string subject = U16(c.messages[0].subject);
        bool present = false;
        for (int id : sent) {
          const Message* m = Sim().GetStore().FindMessage(id);
          if (c.messages[0].id ? id == c.messages[0].id : (m && m->Header(header::Subject) == subject))
            present = true;
        }
        expected = std::string(e.negated ? "not sent: " : "sent: ") +
                   (c.messages[0].id ? "#" + std::to_string(c.messages[0].id) : Q(c.messages[0].subject));
        found = sent.empty() ? "nothing sent" : "sent " + MessageList(sent);
        return present != e.negated;
      }
      case ExpectKind::WindowField: {
        auto view = Sim().MessageWindow(ToId(Window(c.target)));
        if (!view) throw StepError(Describe(c.target) + " is not open");
        const std::u16string& value = c.field == "subject" ? view->subject
                                      : c.field == "body"  ? view->body
                                      : c.field == "to"    ? view->to
                                                           : view->cc;
        expected = c.field + " " + Q(c.words[0]);
        found = c.field + " " + Q(value);
        return value == U16(c.words[0]);
      }
    }
    return false;
  }

  static std::string States(bool enabled, bool visible, bool checkable, bool checked) {
    std::string s = enabled ? " enabled" : " disabled";
    s += visible ? ", visible" : ", hidden";
    if (checkable) s += checked ? ", checked" : ", unchecked";
    return s;
  }

  static bool ControlState(const std::string& state, bool enabled, bool visible, bool checked) {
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

  std::string SubjectsIn(int folderId) {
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

  std::string MessageList(const std::vector<int>& ids) {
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

  static std::string DialogTexts(const std::vector<hostplatform::DialogRecord>& dialogs) {
    if (dialogs.empty()) return "no dialog was shown";
    std::string text;
    for (const auto& d : dialogs) {
      if (!text.empty()) text += ", ";
      text += Q(d.text);
    }
    return text;
  }

  std::string LastHostLines() {
    std::vector<std::string> lines;
    std::istringstream in(host_.Output());
    std::string l;
    while (std::getline(in, l))
      if (l.rfind("host: ", 0) == 0) lines.push_back(l);
    if (lines.empty()) return "none";
    std::string text;
    for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i) {
      if (!text.empty()) text += " | ";
      text += lines[i];
    }
    return text;
  }

  Host& host_;
  const Script& script_;
  bool shutdownAtEnd_;
  int line_ = 0;
  int expectations_ = 0;
  int failures_ = 0;
};

std::u16string Normalized(const std::u16string& caption) {
  std::u16string text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    char16_t ch = caption[i];
    if (ch == u'\t') break;
    if (ch == u' ' && i + 1 < caption.size() && caption[i + 1] == u' ') break;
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
  return AsciiLower(text);
}

}  // namespace

bool CaptionMatches(const std::u16string& caption, const std::string& name) {
  std::u16string wanted = AsciiLower(U16(name));
  return AsciiLower(caption) == wanted || Normalized(caption) == Normalized(U16(name));
}

std::optional<int> FindFolder(Simulator& simulator, const std::string& nameOrPath) {
  const Store& store = simulator.GetStore();
  std::u16string wanted = AsciiLower(U16(nameOrPath));
  for (int id : store.FolderOrder()) {
    if (id == Store::kRootId) continue;
    if (AsciiLower(store.FindFolder(id)->name) == wanted) return id;
  }
  if (nameOrPath.find('/') == std::string::npos) return std::nullopt;
  int at = Store::kRootId;
  for (const std::string& part : SplitPath(nameOrPath)) {
    const sim::Folder* folder = store.FindFolder(at);
    const std::u16string wantedPart = AsciiLower(U16(part));
    int next = -1;
    for (int child : folder->children)
      if (AsciiLower(store.FindFolder(child)->name) == wantedPart) {
        next = child;
        break;
      }
    if (next < 0) return std::nullopt;
    at = next;
  }
  return at;
}

int RunScript(Host& host, const Script& script, bool shutdownAtEnd) {
  return Runner(host, script, shutdownAtEnd).Run();
}

}  // namespace sim
