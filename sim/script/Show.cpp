// The readable picture of the host that `show` prints: menus, toolbars, folders, messages, windows, dialogs.
#include <winapi.h>

#include <cstdint>
#include <sstream>

#include "sim/Text.h"
#include "sim/host/HostPlatform.h"
#include "sim/host/Script.h"
#include "sim/host/ScriptRunner.h"

namespace sim {
namespace {

// Quoted on one line: line breaks, tabs, quotes and backslashes written as escapes.
std::string Q(const std::u16string& text) {
  return QuotedText(ToUtf8(text));
}

// The leading space belongs to the tag, so an ordinary folder, which gets an empty string, leaves
// no gap in its line.
std::string KindName(FolderKind kind) {
  switch (kind) {
    case FolderKind::Inbox:
      return " [inbox]";
    case FolderKind::Outbox:
      return " [outbox]";
    case FolderKind::SentItems:
      return " [sent items]";
    case FolderKind::DeletedItems:
      return " [deleted items]";
    case FolderKind::Drafts:
      return " [drafts]";
    case FolderKind::None:
      break;
  }
  return "";
}

// An answer that is not one of these standard button ids is shown as its number.
std::string AnswerName(int answer) {
  switch (answer) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return std::to_string(answer);
  }
}

// Writes an entry and then its submenu, indented two spaces per depth. Disabled and hidden are
// mentioned only when they apply, and an entry that is not the host's own shows its id: at depth 2
// such a line could be four spaces, then "Sync" disabled (added, id 7).
void Entry(std::ostream& out, const MenuEntryView& entry, int depth) {
  std::string indent(2 * depth, ' ');
  if (entry.separator) {
    out << indent << "----" << (entry.visible ? "" : " hidden") << "\n";
    return;
  }
  out << indent << Q(entry.caption) << (entry.enabled ? "" : " disabled") << (entry.visible ? "" : " hidden");
  // Both states are written for a checkable entry, so an unchecked one can be told from one that
  // has no check mark at all.
  if (entry.checkable) out << (entry.checked ? " checked" : " unchecked");
  out << (entry.fromHost ? "" : " (added, id " + std::to_string(entry.id) + ")") << "\n";
  for (const auto& sub : entry.subItems) Entry(out, sub, depth + 1);
}

// An id of 0 asks for the main window; whose only goes into the heading. Entries start at depth 2,
// which puts them four spaces in, below the menu names at two.
void Menus(std::ostream& out, Simulator& simulator, long msgWndId, const std::string& whose) {
  out << "Menus of " << whose << ":\n";
  for (const MenuView& menu : simulator.Menus(msgWndId)) {
    out << "  " << ToUtf8(menu.caption) << "\n";
    for (const auto& entry : menu.entries) Entry(out, entry, 2);
  }
}

// Follows the layout of Entry, with brackets round the caption and a bar for a separator. An
// enabled, visible, checkable button with a picture reads "[Sync] unchecked picture 16x16".
void Button(std::ostream& out, const ButtonView& button, int depth) {
  std::string indent(2 * depth, ' ');
  if (button.separator) {
    out << indent << "|" << (button.visible ? "" : " hidden") << "\n";
    return;
  }
  out << indent << "[" << ToUtf8(button.caption) << "]" << (button.enabled ? "" : " disabled")
      << (button.visible ? "" : " hidden");
  if (button.checkable) out << (button.checked ? " checked" : " unchecked");
  if (button.popup) out << " popup";
  if (button.hasPicture) out << " picture";
  // A picture whose width is 0 is still reported, but without a size.
  if (button.hasPicture && button.pictureWidth)
    out << " " << button.pictureWidth << "x" << button.pictureHeight;
  if (!button.tooltip.empty()) out << " tooltip " << Q(button.tooltip);
  out << "\n";
  for (const auto& sub : button.subButtons) Button(out, sub, depth + 1);
}

void Toolbars(std::ostream& out, Simulator& simulator, long msgWndId, const std::string& whose) {
  out << "Toolbars of " << whose << ":\n";
  for (const ToolbarView& bar : simulator.Toolbars(msgWndId)) {
    out << "  " << ToUtf8(bar.name) << " (id " << bar.id << ")" << (bar.visible ? "" : " hidden")
        << (bar.textBelow ? ", text below" : ", text right");
    // One nonzero dimension is enough for the size to be written, so the other may show as 0.
    if (bar.buttonWidth || bar.buttonHeight)
      out << ", buttons " << bar.buttonWidth << "x" << bar.buttonHeight;
    out << "\n";
    for (const auto& button : bar.buttons) Button(out, button, 2);
  }
}

void Folders(std::ostream& out, Simulator& simulator) {
  out << "Folders:\n";
  int current = simulator.CurrentFolderId();
  for (const FolderView& folder : simulator.FolderTree()) {
    // The tree arrives as a flat list, and only depth carries its shape: depth 0 is indented by 2
    // spaces and depth 1 by 4.
    out << std::string(2 + 2 * folder.depth, ' ') << ToUtf8(folder.name) << KindName(folder.kind) << " ("
        << folder.messageCount << (folder.messageCount == 1 ? " message" : " messages") << ")"
        << (folder.id == current ? "  <- current" : "") << "\n";
  }
}

void Messages(std::ostream& out, Simulator& simulator) {
  // The current id may match no folder; the pointer is then null and the heading says "no folder".
  const Folder* folder = simulator.GetStore().FindFolder(simulator.CurrentFolderId());
  std::vector<MessageView> list = simulator.MessageList();
  out << "Messages in " << (folder ? Q(folder->name) : std::string("no folder")) << " (* selected):\n";
  if (list.empty()) out << "  (none)\n";
  for (const MessageView& m : list) {
    out << (m.selected ? "  * " : "    ") << "#" << m.id << " " << Q(m.subject);
    // An empty sender and a state of 0 are left out, so a plain message is just its id and
    // subject.
    if (!m.from.empty()) out << " from " << Q(m.from);
    if (m.state) out << " state " << m.state;
    out << "\n";
  }
}

// Shared by the window list and ShowMessageWindow, so both describe a window alike. The view holds
// the handle as a long, which is turned back into an HWND to look up the number scripts use.
// Message id 0 and empty recipients are left out.
std::string WindowLine(Host& host, const MsgWndView& view) {
  std::ostringstream out;
  int number = host.Windows().NumberOf(reinterpret_cast<HWND>(static_cast<std::intptr_t>(view.msgWndId)));
  out << "window " << number << ": " << (view.kind == MsgWndKind::Compose ? "compose" : "read");
  if (view.msgId) out << ", message #" << view.msgId;
  out << ", subject " << Q(view.subject);
  if (!view.to.empty()) out << ", to " << Q(view.to);
  if (!view.cc.empty()) out << ", cc " << Q(view.cc);
  return out.str();
}

void Windows(std::ostream& out, Host& host) {
  out << "Message windows:\n";
  auto views = host.GetSimulator().MessageWindows();
  if (views.empty()) out << "  (none)\n";
  for (const MsgWndView& view : views) out << "  " << WindowLine(host, view) << "\n";
  // Windows keeps focus and activation per thread, so these calls tell about the host's windows
  // only on the thread that owns them.
  HWND focus = GetFocus();
  HWND active = GetActiveWindow();
  out << "Focus: " << host.Windows().NameOf(focus) << "; active: " << host.Windows().NameOf(active) << "\n";
}

void Dialogs(std::ostream& out) {
  out << "Dialogs shown:\n";
  // Says that nothing is recorded instead of "(none)", which would claim that no dialog was shown.
  if (!hostplatform::DialogsRecorded()) {
    out << "  (not recorded on this platform)\n";
    return;
  }
  auto dialogs = hostplatform::Dialogs();
  if (dialogs.empty()) out << "  (none)\n";
  int n = 0;
  // Numbered from 1 in the order recorded, with the answer last: 1. "Confirm": "Delete it?" ->
  // Yes. Caption and text are written without escapes, so line breaks in them appear as such.
  for (const auto& d : dialogs)
    out << "  " << ++n << ". \"" << d.caption << "\": \"" << d.text << "\" -> " << AnswerName(d.answer)
        << "\n";
}

}  // namespace

// An empty part gives the heading line and all six sections; a named part gives that section
// alone, without the heading. A name that matches none gives an empty string, so the caller has to
// tell the user about it.
std::string ShowHost(Host& host, const std::string& part) {
  std::ostringstream out;
  Simulator& simulator = host.GetSimulator();
  bool all = part.empty();
  if (all) {
    out << "== " << host.MainCaption() << " (" << simulator.Options().processName << "): "
        << (!host.Started()  ? "not started"
            : host.Running() ? "running"
                             : "shut down")
        << ", content " << (host.Windows().ContentShown() ? "shown" : "not shown") << ", "
        << host.Plugins().Count() << (host.Plugins().Count() == 1 ? " plug-in" : " plug-ins") << " ==\n";
  }
  if (all || part == "menus") Menus(out, simulator, 0, "the main window");
  if (all || part == "toolbars") Toolbars(out, simulator, 0, "the main window");
  if (all || part == "folders") Folders(out, simulator);
  if (all || part == "messages") Messages(out, simulator);
  if (all || part == "windows") Windows(out, host);
  if (all || part == "dialogs") Dialogs(out);
  return out.str();
}

std::string ShowMessageWindow(Host& host, int number) {
  std::ostringstream out;
  HWND window = host.Windows().MessageWindow(number);
  // Goes from number to handle to view, and either step can come up empty: no handle under that
  // number, or no message window for the handle. Both end in the "not open" line.
  auto view =
      window ? host.GetSimulator().MessageWindow(static_cast<long>(reinterpret_cast<std::intptr_t>(window)))
             : std::nullopt;
  if (!view) {
    out << "window " << number << ": not open\n";
    return out.str();
  }
  out << WindowLine(host, *view) << "\n";
  out << "  body " << Q(view->body) << "\n";
  std::string whose = "window " + std::to_string(number);
  // Passing the view's own id selects this window's menus and toolbars, where ShowHost passes 0
  // for the main window.
  Menus(out, host.GetSimulator(), view->msgWndId, whose);
  Toolbars(out, host.GetSimulator(), view->msgWndId, whose);
  return out.str();
}

}  // namespace sim
