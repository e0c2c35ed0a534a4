// The state of message windows and of the main window's selection: opening, sending and closing.
#include <algorithm>

#include "State.h"

namespace sim {
namespace {

// Keeps the open message windows in windows_, with their order in windowOrder_, and takes them
// through opening, sending and closing; it also holds the main window's folder and selection.
// OpenWindow copies a stored message's texts into a WindowData, so edits stay in the window until
// SendWindow writes them to the Sent Items folder and closes it. Event handlers called through
// FireMain may come back and close a window, so SendWindow and CloseWindow look their entry up
// again after the event.
std::u16string TextToHtml(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'<') {
      out += u"&lt;";
    } else if (c == u'>') {
      out += u"&gt;";
    } else if (c == u'&') {
      out += u"&amp;";
    } else if (c == u'\r') {
      // Stepping over the LF makes a CRLF pair one break: "a\r\nb" becomes "a<BR>b", while a lone
      // CR or LF still gives its own.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u"<BR>";
    } else if (c == u'\n') {
      out += u"<BR>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

WindowData* SimulatorState::FindWindow(long msgWndId) {
  auto it = windows_.find(msgWndId);
  return it == windows_.end() ? nullptr : &it->second;
}

ComPtr<oeapi::IOEMsgWnd> SimulatorState::WindowObject(long msgWndId) {
  WindowData* w = FindWindow(msgWndId);
  if (!w) return {};
  // Made on first request and kept in the window's entry, so later calls get the same object.
  if (!w->object) w->object = qp::com::Make<MsgWndObj>(link_, msgWndId);
  return ComPtr<oeapi::IOEMsgWnd>::copy_from(w->object.get());
}

long SimulatorState::OpenWindow(MsgWndKind kind, int msgId) {
  WindowData w;
  w.kind = kind;
  // A msgId of 0 opens a blank window; so does an id that the store doesn't find.
  if (const StoredMessage m = msgId ? store().FindMessage(msgId) : StoredMessage()) {
    w.msgId = m->Id();
    w.folderId = m->FolderId();
    w.subject = m->Header(header::Subject);
    w.to = m->Header(header::To);
    w.cc = m->Header(header::Cc);
    if (const StoredPart text = m->Part(m->FindTextPart("plain"))) w.body = text->Text();
    if (const StoredPart html = m->Part(m->FindTextPart("html")))
      w.html = html->Text();
    else
      w.html = TextToHtml(w.body);
  }
  w.hwnd = CreateMessageWindow(*this, sim_.MainWindow(), kind, w.subject);
  if (!w.hwnd) return 0;
  // The handle doubles as the window id. NoteProc relies on this when it casts its HWND back to
  // find the entry.
  w.id = static_cast<long>(reinterpret_cast<std::intptr_t>(w.hwnd));
  const long id = w.id;
  windows_.emplace(id, std::move(w));
  windowOrder_.push_back(id);
  // Fired only once the window is registered, so a handler can already find it by this id.
  FireMain(oeapi::dispids::OEAPIObj::OnNewMsgWnd, "OnNewMsgWnd", {id});
  return id;
}

bool SimulatorState::SendWindow(long msgWndId) {
  WindowData* w = FindWindow(msgWndId);
  if (!w || w->kind != MsgWndKind::Compose || w->closing || w->sending) return false;
  // CancelSend can set this flag at any time; one left from before must not stop this send.
  w->cancelSend = false;
  w->sending = true;
  FireMain(oeapi::dispids::OEAPIObj::OnSendButtonMsgWndClicked, "OnSendButtonMsgWndClicked", {msgWndId});
  // The handler may have closed the window and so erased its entry, which would leave the old
  // pointer dangling.
  w = FindWindow(msgWndId);
  if (!w || w->closing) return false;
  w->sending = false;
  if (w->cancelSend) {
    w->cancelSend = false;
    JournalEvent("host", "SendCancelled", {msgWndId});
    return false;
  }
  Message sentMessage;
  int keepId = 0;
  // Starting from the stored message keeps the headers and parts that the window doesn't edit.
  if (const StoredMessage m = w->msgId ? store().FindMessage(w->msgId) : StoredMessage()) {
    sentMessage = m->ToMessage();
    keepId = m->Id();
  }
  sentMessage.headers[header::Subject] = w->subject;
  sentMessage.headers[header::NormalizedSubject] = NormalizeSubject(w->subject);
  sentMessage.headers[header::To] = w->to;
  sentMessage.headers[header::Cc] = w->cc;
  sentMessage.state &= ~kStateUnsent;
  if (sentMessage.parts.empty()) sentMessage.AddPart(0, MimePart{});
  if (MimePart* text = sentMessage.Part(sentMessage.FindTextPart("plain"))) text->text = w->body;
  // The old copy goes before the new one is added with the same keepId; sentMessage already holds
  // its content.
  if (keepId) store().RemoveMessage(keepId);
  if (const Folder* sentItems = store().FindByKind(FolderKind::SentItems))
    sent_.push_back(store().AddMessage(sentItems->id, std::move(sentMessage), keepId));
  JournalEvent("host", "Sent", {msgWndId});
  CloseWindow(msgWndId);
  return true;
}

bool SimulatorState::CloseWindow(long msgWndId) {
  WindowData* w = FindWindow(msgWndId);
  if (!w || w->closing) return false;
  // Set before the event, so a handler that closes the same window again gets false instead of a
  // second event.
  w->closing = true;
  // The window still answers GetMsgWnd while its close is reported.
  FireMain(oeapi::dispids::OEAPIObj::OnMsgWndClosed, "OnMsgWndClosed", {msgWndId, 0});
  w = FindWindow(msgWndId);
  if (!w) return true;
  HWND hwnd = w->hwnd;
  WindowData gone = std::move(*w);  // objects are released after the entry is gone
  windows_.erase(msgWndId);
  windowOrder_.erase(std::remove(windowOrder_.begin(), windowOrder_.end(), msgWndId), windowOrder_.end());
  // Destroyed last, when the id no longer finds an entry.
  if (hwnd) DestroyMessageWindow(hwnd);
  return true;
}

void SimulatorState::SetCurrentFolder(int folderId, bool fire) {
  if (!store().FindFolder(folderId)) return;
  currentFolder_ = folderId;
  selection_.clear();
  if (!fire) return;
  FireMain(oeapi::dispids::OEAPIObj::OnFolderSelectionChanged, "OnFolderSelectionChanged", {folderId});
  FireMain(oeapi::dispids::OEAPIObj::OnMessageSelectionChanged, "OnMessageSelectionChanged", {});
}

// Keeps the given order but drops ids that are unknown, repeated or outside the current folder.
// With 5 and 7 in it and 9 elsewhere, {5, 9, 5, 7} becomes {5, 7}.
void SimulatorState::SetSelection(std::vector<int> ids, bool fire) {
  std::vector<int> kept;
  for (int id : ids) {
    const StoredMessage m = store().FindMessage(id);
    if (m && m->FolderId() == currentFolder_ && std::find(kept.begin(), kept.end(), id) == kept.end())
      kept.push_back(id);
  }
  const int oldFirst = selection_.empty() ? -1 : selection_.front();
  selection_ = std::move(kept);
  const int newFirst = selection_.empty() ? -1 : selection_.front();
  if (!fire) return;
  FireMain(oeapi::dispids::OEAPIObj::OnMessageSelectionChanged, "OnMessageSelectionChanged", {});
  // Only a new first message counts as a change of the current one: {5, 7} to {7} fires with 7,
  // but {5, 7} to {5} or to nothing doesn't.
  if (newFirst != oldFirst && newFirst != -1)
    FireMain(oeapi::dispids::OEAPIObj::OnCurrentMessageChanged, "OnCurrentMessageChanged", {newFirst});
}

long SimulatorState::OpenSelected() {
  if (selection_.empty()) return 0;
  const StoredMessage m = store().FindMessage(selection_.front());
  if (!m) return 0;
  return OpenWindow(WindowKindFor(*m), m->Id());
}

void SimulatorState::SendStored(int folderId, int msgId) {
  const StoredMessage m = store().FindMessage(msgId);
  // The message must really lie in the folder named by the caller, otherwise nothing is sent.
  if (!m || m->FolderId() != folderId) return;
  const Folder* from = store().FindFolder(folderId);
  const Folder* sentItems = store().FindByKind(FolderKind::SentItems);
  Message copy = m->ToMessage();
  copy.state &= ~kStateUnsent;
  JournalEvent("host", "SentStored", {folderId, msgId});
  if (sentItems) sent_.push_back(store().AddMessage(sentItems->id, std::move(copy)));
  // Only a message from the Outbox leaves the store; one sent from another folder stays there
  // beside its sent copy.
  if (from && from->kind == FolderKind::Outbox) store().RemoveMessage(msgId);
}

}  // namespace sim
