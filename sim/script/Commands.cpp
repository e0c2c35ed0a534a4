// Every script command and expectation in one row each: its name, its documented forms, how its arguments
// are read and what it does. A new command is one new row here (and its line in docs/oehost.md).
#include "Commands.h"

#include <winapi.h>

#include <algorithm>
#include <iterator>

#include "Runner.h"
#include "sim/host/HostPlatform.h"

namespace sim::script {
namespace {

// Holds the script language as two tables, one for commands and one for expectations. The parse
// step of a row reads the rest of the script line into a Command and reports bad wording as
// LineError; the run step later works on the Runner from that Command alone and reports what
// cannot be done as StepError. An expectation returns an Outcome instead: whether it held, what
// was expected and what was found. The two steps of a row must agree on which Command fields they
// use, mostly words, messages, number, folder and target.
constexpr long kMaxRepeats = 100000;  // a held key's auto-repeats in one command
constexpr long kMaxJournalLimit = 100000000;

// Takes all that is left of the line, so nothing can follow the list. An empty list raises the
// error text given in missing.
void Messages(LineParser& p, Command& c, const char* missing) {
  while (!p.AtEnd()) c.messages.push_back(p.Message("a message"));
  if (c.messages.empty()) throw LineError{missing};
}

// The names are in lower case because the lookup lowers the script's answer before it compares.
const std::pair<const char*, int> kDialogAnswers[] = {
    {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};

// Matched after lowering the script's word, and handed to ShowHost as they stand here.
const char* const kShowParts[] = {"menus", "toolbars", "folders", "messages", "windows", "dialogs"};

void PrintJournal(Runner& r, const Command& c) {
  const Journal& journal = r.Sim().GetJournal();
  // Without a filter word all the kept lines are taken; the count in the heading is that of the
  // lines printed, not of the whole journal.
  std::vector<std::string> lines = c.words.empty() ? journal.Lines() : journal.Filter(c.words[0]);
  std::string heading = "Journal" + (c.words.empty() ? std::string() : " lines with " + Q(c.words[0])) +
                        " (" + std::to_string(lines.size()) + "):";
  r.TheHost().Print(heading);
  if (journal.Dropped())
    r.TheHost().Print("  (" + std::to_string(journal.Dropped()) + " older lines dropped: journal limit " +
                      std::to_string(journal.Limit()) + ")");
  for (const auto& l : lines) r.TheHost().Print("  " + l);
}

// field is one of the four names that the edit form allows; with another name nothing is changed.
void SetField(Simulator& sim, long id, const std::string& field, const std::u16string& text) {
  if (field == "subject") sim.SetWindowSubject(id, text);
  if (field == "body") sim.SetWindowBody(id, text);
  if (field == "to") sim.SetWindowTo(id, text);
  if (field == "cc") sim.SetWindowCc(id, text);
}

// A text and "in window N" or "in main" after it.
void TextThenIn(LineParser& p, Command& c, const std::string& what) {
  // The run steps find this text as words[0]; the window, if one is named, comes after it.
  c.words.push_back(p.Text(what));
  c.target = p.OptionalIn();
}

// The caller has already made the click and passes its result. A failure quotes the script's own
// wording, a success the caption that the host shows.
void Clicked(Runner& r, bool clicked, const std::string& what, const std::string& named,
             const std::string& exact) {
  if (!clicked) throw StepError("the " + what + " " + Q(named) + " cannot be clicked (disabled or hidden)");
  r.TheHost().Print("host: " + what + " " + Q(exact) + " clicked");
}

// Gives the target the focus or the activation, and checks that it took it.
template <class Set, class Get>
void Take(Runner& r, const Command& c, Set set, Get get, const char* failure) {
  // The handle is looked up once, so set and the check after it are about the same window.
  HWND window = r.Window(c.target);
  set(window);
  // What set returns is not looked at; only the state that get reports afterwards decides.
  if (get() != window) throw StepError(r.Win().NameOf(window) + failure);
}

// A row starts with its id, its documented forms and its leading words, where | parts the
// alternatives. The parse step and the run step follow; nullptr as the parse step belongs to a
// command without arguments. The expect row is the only one without a run step, because its work
// is done through kExpectations.
const CommandRow kCommands[] = {
    {"start", "start", "start", nullptr,
     [](Runner& r, const Command&) {
       // A second start is an error of the script, not a silent no-op.
       if (r.TheHost().Started()) throw StepError("the host has started already");
       r.TheHost().Start();
     },
     false, false},
    {"shutdown", "shutdown", "shutdown", nullptr,
     [](Runner& r, const Command&) {
       r.RequireRunning();
       r.TheHost().Shutdown();
     },
     false, false},
    {"wait", "wait N [ms]", "wait",
     [](LineParser& p, Command& c, std::string_view) {
       // The unit is optional: "wait 500" and "wait 500 ms" mean the same.
       c.number = p.Number("the time to wait in milliseconds");
       p.Accept("ms");
     },
     [](Runner& r, const Command& c) { r.TheHost().Wait(static_cast<DWORD>(c.number)); }, false, true},
    {"select-folder", "select folder F", "select folder",
     [](LineParser& p, Command& c, std::string_view) { c.folder = FolderArg(p); },
     [](Runner& r, const Command& c) {
       // The name is turned into an id only when the step runs, so a folder created by an earlier
       // line can be named.
       r.Sim().SelectFolder(r.Folder(c.folder));
       r.TheHost().Print("host: folder " + Q(c.folder) + " selected");
     },
     true, false},
    {"select-messages", "select message M / select messages M M ... / select none",
     "select message|select messages|select none",
     [](LineParser& p, Command& c, std::string_view lead) {
       // "select none" is a lead of its own, while in "select messages none" the word is still to
       // be read. Both leave messages empty, and the run step then selects nothing.
       if (lead == "select none" || p.Accept("none")) return;
       Messages(p, c, "missing the messages to select (subjects, ids or none)");
     },
     [](Runner& r, const Command& c) {
       // Works in three passes: look up the ids, check their folders, then select. A message from
       // another folder therefore stops the step with the selection as it was.
       std::vector<int> ids;
       for (const auto& ref : c.messages) ids.push_back(r.MessageId(ref, r.Sim().CurrentFolderId()));
       for (int id : ids) {
         const Message* m = r.Sim().GetStore().FindMessage(id);
         if (m && m->folderId != r.Sim().CurrentFolderId())
           throw StepError("message #" + std::to_string(id) + " is not in the current folder");
       }
       r.Sim().SelectMessages(ids);
       r.TheHost().Print("host: " + std::to_string(ids.size()) +
                         (ids.size() == 1 ? " message" : " messages") + " selected");
     },
     true, false},
    {"focus", "focus main|list|tree|window N", "focus",
     [](LineParser& p, Command& c, std::string_view) { c.target = p.Target(true); },
     [](Runner& r, const Command& c) {
       // SetFocus can fail without an exception, as it does for a disabled window, so the focus is
       // read back.
       Take(
           r, c, [](HWND w) { SetFocus(w); }, [] { return GetFocus(); }, " did not take the focus");
     },
     true, false},
    {"activate", "activate main|window N", "activate",
     [](LineParser& p, Command& c, std::string_view) { c.target = p.Target(false); },
     [](Runner& r, const Command& c) {
       // GetActiveWindow reports the active window of the calling thread, so this has to run on
       // the thread that owns the host's windows.
       Take(
           r, c, [](HWND w) { SetActiveWindow(w); }, [] { return GetActiveWindow(); },
           " did not become active");
     },
     true, false},
    {"key", "key CHORD [repeat N]", "key",
     [](LineParser& p, Command& c, std::string_view) {
       c.key = ParseChord(p.Next("the key (for example Ctrl+S)").text);
       // Without "repeat" the number keeps its default value.
       if (!p.Accept("repeat")) return;
       c.number = p.Number("the number of auto-repeats");
       // Checked while parsing, which also bounds the run step's cast to int: 100000 passes,
       // 100001 is an error.
       if (c.number > kMaxRepeats)
         throw LineError{"at most " + std::to_string(kMaxRepeats) + " auto-repeats in one key command, not " +
                         std::to_string(c.number)};
     },
     [](Runner& r, const Command& c) { r.PressKey(c.key, static_cast<int>(c.number)); }, true, false},
    {"click-menu", "click menu PATH [in window N]", "click menu",
     [](LineParser& p, Command& c, std::string_view) {
       TextThenIn(p, c, "the menu path (for example Message/Quillpost...)");
     },
     [](Runner& r, const Command& c) {
       long msgWndId = r.MsgWndId(c.target);
       const MenuView* top = nullptr;
       // chain and top point into this vector, so it must stay alive until the exact path is
       // built.
       std::vector<MenuView> menus = r.Sim().Menus(msgWndId);
       auto chain = r.ResolveMenu(menus, c.words[0], &top);
       // A path that ends at the top menu gives an empty chain; it names no item to click and
       // counts as not found.
       if (!chain || chain->empty()) throw StepError("no menu item " + Q(c.words[0]));
       // Rebuilds the path from the captions the host shows: a menu "Message" with the entry
       // "Quillpost..." gives "Message/Quillpost...". The click gets this path, not the script's
       // wording.
       std::string exact = ToUtf8(top->caption);
       for (const MenuEntryView* e : *chain) {
         exact += '/';
         exact += ToUtf8(e->caption);
       }
       Clicked(r, r.Sim().ClickMenuItem(exact, msgWndId), "menu item", c.words[0], exact);
     },
     true, false},
    {"click-button", "click button CAPTION [in window N]", "click button",
     [](LineParser& p, Command& c, std::string_view) { TextThenIn(p, c, "the button's caption"); },
     [](Runner& r, const Command& c) {
       long msgWndId = r.MsgWndId(c.target);
       // button points into this vector, so bars has to live as long as button is used.
       std::vector<ToolbarView> bars = r.Sim().Toolbars(msgWndId);
       const ButtonView* button = r.FindButton(bars, c.words[0]);
       if (!button) throw StepError("no toolbar button " + Q(c.words[0]));
       const std::u16string caption = button->caption;
       Clicked(r, r.Sim().ClickToolbarButton(caption, msgWndId), "button", c.words[0], ToUtf8(caption));
     },
     true, false},
    {"open", "open / open message M", "open",
     [](LineParser& p, Command& c, std::string_view) {
       // "open" alone leaves messages empty, which the run step takes as the selected message.
       if (p.Accept("message")) c.messages.push_back(p.Message("the message to open"));
     },
     [](Runner& r, const Command& c) {
       long id = 0;
       if (c.messages.empty()) {
         // Asked first so that a missing selection gets its own error, apart from a host that
         // opens no window.
         if (r.Sim().SelectedMessages().empty()) throw StepError("no message is selected");
         id = r.Sim().OpenSelectedMessage();
       } else {
         id = r.Sim().OpenMessage(r.MessageId(c.messages[0], r.Sim().CurrentFolderId()));
       }
       // An id of 0 means that no window came up; only a real id goes on to Opened.
       if (!id) throw StepError("the host opened no window");
       r.Opened(id);
     },
     true, false},
    {"compose", "compose", "compose", nullptr,
     [](Runner& r, const Command&) {
       long id = r.Sim().ComposeMessage();
       if (!id) throw StepError("the host opened no window");
       r.Opened(id);
     },
     true, false},
    {"edit", "edit window N subject|body|to|cc TEXT", "edit",
     [](LineParser& p, Command& c, std::string_view) {
       // The order is fixed: window, field, then the text, which the run step takes from words[0].
       c.target = p.WindowTarget();
       c.field = ParseField(p);
       c.words.push_back(p.Text("the new text"));
     },
     [](Runner& r, const Command& c) { SetField(r.Sim(), r.MsgWndId(c.target), c.field, U16(c.words[0])); },
     true, false},
    {"send", "send window N", "send",
     [](LineParser& p, Command& c, std::string_view) { c.target = p.WindowTarget(); },
     [](Runner& r, const Command& c) {
       // A cancelled send is only reported and the script goes on, unlike a failed close, which is
       // a StepError. A script that needs the message sent has to check with "expect sent".
       bool sent = r.Sim().SendWindow(r.MsgWndId(c.target));
       r.TheHost().Print("host: " + Describe(c.target) + (sent ? " sent" : ": sending was cancelled"));
     },
     true, false},
    {"close", "close window N", "close",
     [](LineParser& p, Command& c, std::string_view) { c.target = p.WindowTarget(); },
     [](Runner& r, const Command& c) {
       if (!r.Sim().CloseWindow(r.MsgWndId(c.target)))
         throw StepError(Describe(c.target) + " could not be closed");
       r.TheHost().Print("host: " + Describe(c.target) + " closed");
     },
     true, false},
    {"receive", "receive SUBJECT [from X] [to X] [body X] [in F]", "receive",
     [](LineParser& p, Command& c, std::string_view) {
       c.words.push_back(p.Text("the new message's subject"));
       // The parts may come in any order, and a repeated one replaces the earlier value. Any other
       // word is an error.
       while (!p.AtEnd()) {
         if (p.Accept("from")) {
           c.from = p.Text("the sender");
         } else if (p.Accept("to")) {
           c.to = p.Text("the recipient");
         } else if (p.Accept("body")) {
           c.body = p.Text("the body text");
         } else if (p.Accept("in")) {
           // The word is optional: "in F" and "in folder F" read the same.
           p.Accept("folder");
           c.folder = FolderArg(p);
         } else {
           throw LineError{"expected from, to, body or in" + p.Found()};
         }
       }
     },
     [](Runner& r, const Command& c) {
       int folderId = 0;
       if (c.folder.empty()) {
         // Found by kind, so an Inbox under another name still receives the message.
         const sim::Folder* inbox = r.Sim().GetStore().FindByKind(FolderKind::Inbox);
         if (!inbox) throw StepError("the store has no Inbox (name the folder with in)");
         folderId = inbox->id;
       } else {
         folderId = r.Folder(c.folder);
       }
       Message message;
       message.unread = true;
       message.headers[header::Subject] = U16(c.words[0]);
       // A sender or recipient left out gives no header at all rather than an empty one.
       if (!c.from.empty()) message.headers[header::From] = U16(c.from);
       if (!c.to.empty()) message.headers[header::To] = U16(c.to);
       // The part is added even without a body text, so the message has one part with an empty
       // text.
       MimePart body;
       body.text = U16(c.body);
       message.parts.push_back(body);
       // The message is moved away here, so the line printed below uses the returned id and the
       // script's subject.
       int id = r.Sim().ReceiveMessage(folderId, std::move(message));
       r.TheHost().Print("host: message #" + std::to_string(id) + " " + Q(c.words[0]) + " received");
     },
     true, false},
    {"create-folder", "create folder NAME [in F]", "create folder",
     [](LineParser& p, Command& c, std::string_view) {
       c.words.push_back(p.Text("the new folder's name"));
       if (p.Accept("in")) c.folder = FolderArg(p);
     },
     [](Runner& r, const Command& c) {
       // Without "in F" the new folder goes directly under the root.
       int parent = c.folder.empty() ? Store::kRootId : r.Folder(c.folder);
       int id = r.Sim().CreateFolder(parent, U16(c.words[0]));
       r.TheHost().Print("host: folder " + Q(c.words[0]) + " created (id " + std::to_string(id) + ")");
     },
     true, false},
    {"rename-folder", "rename folder F to NAME", "rename folder",
     [](LineParser& p, Command& c, std::string_view) {
       c.folder = FolderArg(p);
       // "to" parts the folder from its new name, so both must be given in this order.
       p.Expect("to", "and the new name");
       c.words.push_back(p.Text("the new name"));
     },
     [](Runner& r, const Command& c) { r.Sim().RenameFolder(r.Folder(c.folder), U16(c.words[0])); }, true,
     false},
    {"move-folder", "move folder F to F2 / move folder F to root", "move folder",
     [](LineParser& p, Command& c, std::string_view) {
       c.folder = FolderArg(p);
       p.Expect("to", "and the new parent folder (or root)");
       // An empty string stands for the root; the run step turns it into kRootId and looks up any
       // other name as a folder.
       c.words.push_back(p.Accept("root") ? std::string() : p.Text("the new parent folder"));
     },
     [](Runner& r, const Command& c) {
       r.Sim().MoveFolder(r.Folder(c.folder), c.words[0].empty() ? Store::kRootId : r.Folder(c.words[0]));
     },
     true, false},
    {"delete-folder", "delete folder F", "delete folder",
     [](LineParser& p, Command& c, std::string_view) { c.folder = FolderArg(p); },
     [](Runner& r, const Command& c) { r.Sim().DeleteFolder(r.Folder(c.folder)); }, true, false},
    {"delete-message", "delete message M", "delete message",
     [](LineParser& p, Command& c, std::string_view) {
       c.messages.push_back(p.Message("the message to delete"));
     },
     [](Runner& r, const Command& c) {
       // The current folder is taken when the step runs, so an earlier "select folder" decides
       // where the message is looked for.
       r.Sim().DeleteMessage(r.MessageId(c.messages[0], r.Sim().CurrentFolderId()));
     },
     true, false},
    {"answer-dialog", "answer dialog OK|Cancel|Yes|No|Retry|Abort|Ignore", "answer dialog",
     [](LineParser& p, Command& c, std::string_view) {
       std::string answer = p.Text("the answer (OK, Cancel, Yes, No, Retry, Abort, Ignore)");
       auto it = std::find_if(std::begin(kDialogAnswers), std::end(kDialogAnswers),
                              [&](const auto& a) { return AsciiLower(answer) == a.first; });
       if (it == std::end(kDialogAnswers))
         throw LineError{"unknown answer \"" + answer + "\" (OK, Cancel, Yes, No, Retry, Abort, Ignore)"};
       // number carries the button id for the queue, and words keeps the answer as written for the
       // report: "yes" gives IDYES and "yes".
       c.number = it->second;
       c.words.push_back(answer);
     },
     [](Runner& r, const Command& c) {
       // The answer is queued for a dialog still to come, so this line has to stand before the
       // step that opens the dialog.
       if (!hostplatform::QueueDialogAnswer(static_cast<int>(c.number)))
         throw StepError("dialogs cannot be answered in advance on this platform");
       r.TheHost().Print("host: the next dialog will be answered " + c.words[0]);
     },
     false, true},
    {"show", "show [menus|toolbars|folders|messages|windows|dialogs] / show window N", "show",
     [](LineParser& p, Command& c, std::string_view) {
       // Only peeks, because WindowTarget reads the word "window" itself.
       if (p.PeekKeyword("window")) {
         c.target = p.WindowTarget();
       } else if (!p.AtEnd()) {
         c.field = AsciiLower(p.Text("what to show"));
         if (std::find(std::begin(kShowParts), std::end(kShowParts), c.field) == std::end(kShowParts))
           throw LineError{"unknown part \"" + c.field +
                           "\" to show (menus, toolbars, folders, messages, windows, dialogs, window N)"};
       }
     },
     [](Runner& r, const Command& c) {
       // The target is a window only for "show window N". Otherwise field holds the part to show,
       // and it is empty for a plain "show", which names no part.
       if (c.target.kind == ScriptTarget::Kind::Window) {
         r.Print(ShowMessageWindow(r.TheHost(), c.target.window));
       } else {
         r.Print(ShowHost(r.TheHost(), c.field));
       }
     },
     false, false},
    {"journal", "journal [TEXT]", "journal",
     [](LineParser& p, Command& c, std::string_view) {
       // Takes the rest of the line, so the filter may hold several words; without one, words
       // stays empty and PrintJournal prints everything.
       if (!p.AtEnd()) c.words.push_back(p.Rest("the filter"));
     },
     PrintJournal, false, false},
    {"journal-clear", "journal clear", "journal clear", nullptr,
     [](Runner& r, const Command&) { r.Sim().GetJournal().Clear(); }, false, false},
    {"journal-limit", "journal limit N", "journal limit",
     [](LineParser& p, Command& c, std::string_view) {
       c.number = p.Number("the number of journal lines to keep");
       // The lower bound keeps zero and negative numbers away from the cast to size_t in the run
       // step. Both 1 and 100000000 are allowed.
       if (c.number < 1 || c.number > kMaxJournalLimit)
         throw LineError{"the journal keeps 1 to " + std::to_string(kMaxJournalLimit) + " lines, not " +
                         std::to_string(c.number)};
     },
     [](Runner& r, const Command& c) { r.Sim().GetJournal().SetLimit(static_cast<std::size_t>(c.number)); },
     false, true},
    {"echo", "echo TEXT", "echo",
     [](LineParser& p, Command& c, std::string_view) {
       if (!p.AtEnd()) c.words.push_back(p.Rest("text"));
     },
     [](Runner& r, const Command& c) { r.TheHost().Print(c.words.empty() ? "" : c.words[0], false); }, false,
     false},
    {"help", "help [WORD ...]", "help",
     [](LineParser& p, Command& c, std::string_view) {
       while (!p.AtEnd()) c.words.push_back(p.Text("a word"));
     },
     [](Runner& r, const Command& c) { r.Print(HelpText(c.words), false); }, false, false},
    {"quit", "quit / exit", "quit|exit", nullptr, [](Runner& r, const Command&) { r.Quit(); }, false, false},
    {"expect", "expect ...", "expect", ParseExpectation, nullptr, false, false},
};

// --- expectations ----------------------------------------------------------------------------------------

Outcome Presence(bool present, bool negated, std::string expected, std::string found) {
  // The comparison flips the result for a negated expectation: present and negated gives true !=
  // true, so it does not hold; absent and negated gives false != true, so it does.
  return {present != negated, std::move(expected), std::move(found)};
}

// A menu entry or a button against the state the script expects; nullptr: there is none.
template <class View>
Outcome ControlOutcome(const std::string& what, const Command& c, const View* v) {
  // The expected text is built from the script's wording before v is looked at, since both ways
  // out need it.
  Outcome o;
  o.expected = what + " " + Q(c.words[0]) + " " + c.expect.state;
  if (!v) {
    o.found = "no such " + what;
    // A missing control is no error here: it satisfies "absent" and fails any other state.
    o.held = c.expect.state == "absent";
    return o;
  }
  // Lists the control's caption with all its states, so a failed line shows what the control
  // really looks like.
  o.found = what + " " + Q(v->caption) + Runner::States(v->enabled, v->visible, v->checkable, v->checked);
  o.held = Runner::ControlState(c.expect.state, v->enabled, v->visible, v->checked);
  return o;
}

// Shared by menu and button: the text goes to words[0], the state follows it, and the optional
// window comes last.
void TextStateIn(LineParser& p, Command& c, const std::string& what) {
  c.words.push_back(p.Text(what));
  c.expect.state = ParseControlState(p);
  c.target = p.OptionalIn();
}

// Asks the list control itself by window message instead of the simulator, so it checks what the
// control holds. The expected value must already be in c.number.
Outcome ListAnswer(Runner& r, const Command& c, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND list = r.Win().ListView();
  if (!list) throw StepError("the message list is not shown");
  long answer = static_cast<long>(SendMessageA(list, message, wParam, lParam));
  return {answer == c.number, std::to_string(c.number), std::to_string(answer)};
}

// The handles decide; the names only serve the report.
Outcome ActiveWindow(Runner& r, const Command& c, HWND now) {
  HWND want = r.Window(c.target);
  return {now == want, r.Win().NameOf(want), r.Win().NameOf(now)};
}

std::string Named(const MessageRef& ref) {
  // An id of 0 means that the script gave a subject, which is quoted; an id of 7 is written as #7.
  if (!ref.id) return Q(ref.subject);
  std::string text = "#";
  text += std::to_string(ref.id);
  return text;
}

// Keeps "expect dialog count 0" from holding merely because the platform records no dialogs.
void RequireDialogs() {
  if (!hostplatform::DialogsRecorded()) throw StepError("dialogs are not recorded on this platform");
}

void ContainsOrLacks(LineParser& p, Command& c) {
  // "lacks" is what negates these two expectations; without it "contains" is required. The text
  // runs to the end of the line and may hold spaces.
  if (p.Accept("lacks")) {
    c.expect.negated = true;
  } else {
    p.Expect("contains", "or \"lacks\"");
  }
  c.words.push_back(p.Rest("the text to look for"));
}

// "in" is required and "folder" optional. From here on the plain name Folder means this function,
// so the type has to be written as sim::Folder.
void Folder(LineParser& p, Command& c) {
  p.Expect("in", "and the folder");
  p.Accept("folder");
  c.folder = FolderArg(p);
}

// The bool is true in the rows whose check reads expect.negated although their own parse step does
// not set it. The text after it names another way to put the negative, as for menu, button and
// selected. Journal and output are false here, since they set negated through "lacks".
const ExpectRow kExpectations[] = {
    {"window-count", "expect window count N", "window count", false, "",
     [](LineParser& p, Command& c, std::string_view) { c.number = p.Number("the number of windows"); },
     [](Runner& r, const Command& c) -> Outcome {
       long n = static_cast<long>(r.Sim().MessageWindows().size());
       return {n == c.number, Runner::Count(c.number, "message window", "message windows"),
               Runner::Count(n, "message window", "message windows")};
     }},
    {"window-field", "expect window N subject|body|to|cc TEXT", "window", false, "",
     [](LineParser& p, Command& c, std::string_view) {
       long n = p.Number("\"count\" or the window's number");
       c.target = {ScriptTarget::Kind::Window, static_cast<int>(n)};
       // The first window is 1, so "expect window 0 ..." is refused while parsing.
       if (n < 1) throw LineError{"window numbers start at 1"};
       c.field = ParseField(p);
       c.words.push_back(p.Text("the expected text"));
     },
     [](Runner& r, const Command& c) -> Outcome {
       auto view = r.Sim().MessageWindow(ToId(r.Window(c.target)));
       // A window that is not open is a StepError, not a failed comparison, for there is no field
       // to compare.
       if (!view) throw StepError(Describe(c.target) + " is not open");
       // Anything but the first three names reads cc, so a new field needs its own case here and
       // in SetField.
       const std::u16string& value = c.field == "subject" ? view->subject
                                     : c.field == "body"  ? view->body
                                     : c.field == "to"    ? view->to
                                                          : view->cc;
       return {value == U16(c.words[0]), c.field + " " + Q(c.words[0]), c.field + " " + Q(value)};
     }},
    {"message", "expect message M in [folder] F", "message", true, "",
     [](LineParser& p, Command& c, std::string_view) {
       c.messages.push_back(p.Message("the message's subject"));
       Folder(p, c);
     },
     [](Runner& r, const Command& c) -> Outcome {
       int folderId = r.Folder(c.folder);
       const MessageRef& ref = c.messages[0];
       const Message* byId = ref.id ? r.Sim().GetStore().FindMessage(ref.id) : nullptr;
       // With an id, the message must exist and lie in this very folder; with a subject, the
       // folder is searched and 0 means no match.
       bool present = ref.id ? byId && byId->folderId == folderId : r.FindSubject(ref.subject, folderId) != 0;
       return Presence(
           present, c.expect.negated,
           std::string(c.expect.negated ? "no message " : "a message ") + Named(ref) + " in " + Q(c.folder),
           r.SubjectsIn(folderId));
     }},
    {"message-count", "expect message count N in [folder] F", "message count", false, "",
     [](LineParser& p, Command& c, std::string_view) {
       c.number = p.Number("the number of messages");
       Folder(p, c);
     },
     [](Runner& r, const Command& c) -> Outcome {
       int folderId = r.Folder(c.folder);
       long n = static_cast<long>(r.Sim().GetStore().FindFolder(folderId)->messages.size());
       // The subjects are added to the count, so a failed line shows which messages are there.
       return {n == c.number, Runner::Count(c.number, "message", "messages") + " in " + Q(c.folder),
               Runner::Count(n, "message", "messages") + ": " + r.SubjectsIn(folderId)};
     }},
    {"folder", "expect folder F", "folder", true, "",
     [](LineParser& p, Command& c, std::string_view) { c.folder = FolderArg(p); },
     [](Runner& r, const Command& c) -> Outcome {
       // FindFolder gives an empty result for an unknown name; that is an answer here, and "expect
       // no folder" depends on it.
       bool present = FindFolder(r.Sim(), c.folder).has_value();
       return Presence(present, c.expect.negated,
                       std::string(c.expect.negated ? "no folder " : "a folder ") + Q(c.folder),
                       present ? "it exists" : "no such folder");
     }},
    {"menu", "expect menu PATH STATE [in window N]", "menu", false, " (use the state absent)",
     [](LineParser& p, Command& c, std::string_view) { TextStateIn(p, c, "the menu path"); },
     [](Runner& r, const Command& c) -> Outcome {
       const MenuView* top = nullptr;
       std::vector<MenuView> menus = r.Sim().Menus(r.MsgWndId(c.target));
       auto chain = r.ResolveMenu(menus, c.words[0], &top);
       // The last entry of the chain is the item that the path names. A path that cannot be
       // resolved, or names only a menu, passes nullptr and so counts as absent.
       return ControlOutcome("menu item", c, chain && !chain->empty() ? chain->back() : nullptr);
     }},
    {"button", "expect button CAPTION STATE [in window N]", "button", false, " (use the state absent)",
     [](LineParser& p, Command& c, std::string_view) { TextStateIn(p, c, "the button's caption"); },
     [](Runner& r, const Command& c) -> Outcome {
       // Kept in a local because the pointer from FindButton refers into it.
       std::vector<ToolbarView> bars = r.Sim().Toolbars(r.MsgWndId(c.target));
       return ControlOutcome("button", c, r.FindButton(bars, c.words[0]));
     }},
    {"dialog", "expect dialog TEXT", "dialog", true, "",
     [](LineParser& p, Command& c, std::string_view) { c.words.push_back(p.Rest("the dialog's text")); },
     [](Runner&, const Command& c) -> Outcome {
       RequireDialogs();
       auto dialogs = hostplatform::Dialogs();
       // One recorded dialog is enough, and the text may be part of its message or of its caption.
       // The case of the letters counts.
       bool present = std::any_of(dialogs.begin(), dialogs.end(), [&](const auto& d) {
         return d.text.find(c.words[0]) != std::string::npos ||
                d.caption.find(c.words[0]) != std::string::npos;
       });
       return Presence(present, c.expect.negated,
                       std::string(c.expect.negated ? "no dialog with " : "a dialog with ") + Q(c.words[0]),
                       Runner::DialogTexts(dialogs));
     }},
    {"dialog-count", "expect dialog count N", "dialog count", false, "",
     [](LineParser& p, Command& c, std::string_view) { c.number = p.Number("the number of dialogs"); },
     [](Runner&, const Command& c) -> Outcome {
       RequireDialogs();
       auto dialogs = hostplatform::Dialogs();
       return {static_cast<long>(dialogs.size()) == c.number, Runner::Count(c.number, "dialog", "dialogs"),
               Runner::Count(static_cast<long>(dialogs.size()), "dialog", "dialogs") + ": " +
                   Runner::DialogTexts(dialogs)};
     }},
    {"journal-contains", "expect journal contains|lacks TEXT", "journal", false, "",
     [](LineParser& p, Command& c, std::string_view) { ContainsOrLacks(p, c); },
     [](Runner& r, const Command& c) -> Outcome {
       const Journal& journal = r.Sim().GetJournal();
       auto lines = journal.Filter(c.words[0]);
       // Shows the first match and counts the others: three matching lines give the first one "and
       // 2 more". Without a match it gives the size of the journal instead.
       std::string found =
           lines.empty() ? "no such line (" +
                               Runner::Count(static_cast<long>(journal.Lines().size()), "line", "lines") +
                               " in the journal)"
                         : Q(lines.front()) +
                               (lines.size() > 1 ? " and " + std::to_string(lines.size() - 1) + " more" : "");
       // "lacks" holds when the filter finds nothing (true == true), "contains" when it finds
       // something (false == false).
       return {
           lines.empty() == c.expect.negated,
           std::string(c.expect.negated ? "no journal line with " : "a journal line with ") + Q(c.words[0]),
           found};
     }},
    {"output-contains", "expect output contains|lacks TEXT", "output", false, "",
     [](LineParser& p, Command& c, std::string_view) { ContainsOrLacks(p, c); },
     [](Runner& r, const Command& c) -> Outcome {
       // Searches the host's whole output so far, so a text printed by a much earlier step still
       // counts.
       bool present = r.TheHost().Output().find(c.words[0]) != std::string::npos;
       return Presence(
           present, c.expect.negated,
           std::string(c.expect.negated ? "no output with " : "output with ") + Q(c.words[0]),
           present ? "it was printed" : "not printed (host lines so far: " + r.LastHostLines() + ")");
     }},
    {"selected", "expect selected M M ... / expect selected none", "selected", false,
     " (use expect selected none)",
     [](LineParser& p, Command& c, std::string_view) {
       // "none" leaves messages empty, and the check then wants an empty selection.
       if (!p.Accept("none")) Messages(p, c, "missing the selected messages (or none)");
     },
     [](Runner& r, const Command& c) -> Outcome {
       std::vector<int> wanted;
       for (const auto& ref : c.messages) wanted.push_back(r.MessageId(ref, r.Sim().CurrentFolderId()));
       std::vector<int> selected = r.Sim().SelectedMessages();
       // The vectors are compared in order: the ids 3 and 5 do not match a selection reported as 5
       // and 3.
       return {wanted == selected, wanted.empty() ? "nothing selected" : r.MessageList(wanted),
               selected.empty() ? "nothing selected" : r.MessageList(selected)};
     }},
    {"focus", "expect focus main|list|tree|window N", "focus", false, "",
     [](LineParser& p, Command& c, std::string_view) { c.target = p.Target(true); },
     [](Runner& r, const Command& c) { return ActiveWindow(r, c, GetFocus()); }},
    {"active", "expect active main|window N", "active", false, "",
     [](LineParser& p, Command& c, std::string_view) { c.target = p.Target(false); },
     [](Runner& r, const Command& c) { return ActiveWindow(r, c, GetActiveWindow()); }},
    {"content", "expect content [shown]", "content", true, "",
     [](LineParser& p, Command&, std::string_view) { p.Accept("shown"); },
     [](Runner& r, const Command& c) -> Outcome {
       // Only the state counts; the word "shown" in the script line is optional and changes
       // nothing.
       bool shown = r.Win().ContentShown();
       return Presence(shown, c.expect.negated, c.expect.negated ? "content not shown" : "content shown",
                       shown ? "content shown" : "content not shown");
     }},
    {"list-items", "expect list items N", "list items", false, "",
     [](LineParser& p, Command& c, std::string_view) { c.number = p.Number("the number of items"); },
     [](Runner& r, const Command& c) { return ListAnswer(r, c, LVM_GETITEMCOUNT, 0, 0); }},
    {"list-selected", "expect list selected N|none", "list selected", false, "",
     [](LineParser& p, Command& c, std::string_view) {
       // LVM_GETNEXTITEM answers -1 when it finds no item, so "none" can be compared like any
       // index. The first item has index 0.
       c.number = p.Accept("none") ? -1 : p.Number("the index of the first selected item (or none)");
     },
     [](Runner& r, const Command& c) {
       // A start of -1 makes the search begin at the first item, so the answer is the lowest
       // selected index.
       return ListAnswer(r, c, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0));
     }},
    {"plugins", "expect plugins N", "plugins", false, "",
     [](LineParser& p, Command& c, std::string_view) { c.number = p.Number("the number of plug-ins"); },
     [](Runner& r, const Command& c) -> Outcome {
       auto loaded = r.TheHost().Plugins().Loaded();
       std::string found = Runner::Count(static_cast<long>(loaded.size()), "plug-in", "plug-ins");
       // Only the count decides; the ids are listed to show which plug-ins were loaded.
       for (const auto& id : loaded) found += " " + id;
       return {static_cast<long>(loaded.size()) == c.number, Runner::Count(c.number, "plug-in", "plug-ins"),
               found};
     }},
    {"sent", "expect sent M", "sent", true, "",
     [](LineParser& p, Command& c, std::string_view) {
       c.messages.push_back(p.Message("the sent message's subject"));
     },
     [](Runner& r, const Command& c) -> Outcome {
       const auto& sent = r.Sim().SentMessages();
       const MessageRef& ref = c.messages[0];
       const std::u16string subject = U16(ref.subject);
       bool present = std::any_of(sent.begin(), sent.end(), [&](int id) {
         const Message* m = r.Sim().GetStore().FindMessage(id);
         // An id is compared with the sent ids alone, so it matches even when the store no longer
         // has the message. A subject needs the message itself and must be equal in full.
         return ref.id ? id == ref.id : (m && m->Header(header::Subject) == subject);
       });
       return Presence(present, c.expect.negated,
                       std::string(c.expect.negated ? "not sent: " : "sent: ") + Named(ref),
                       sent.empty() ? "nothing sent" : "sent " + r.MessageList(sent));
     }},
};

}  // namespace

// The span points at the constant table, which lives as long as the program, so a caller may keep
// it.
std::span<const CommandRow> CommandRows() {
  return kCommands;
}

std::span<const ExpectRow> ExpectRows() {
  return kExpectations;
}

}  // namespace sim::script
