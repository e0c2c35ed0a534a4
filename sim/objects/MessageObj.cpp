// OEAPI's stored message object: headers, MIME parts, state, marks, copies and deletion.
#include <algorithm>
#include <optional>

#include "State.h"
#include "sim/Text.h"

namespace sim {
namespace {

// "Ann Smith <ann@example.com>, Bob <b@x.org>" -> the display part and the address part of the first.
std::u16string DisplayName(const std::u16string& list) {
  // Without a comma, find returns npos and substr takes the whole text.
  std::u16string first = list.substr(0, list.find(u','));
  const auto lt = first.find(u'<');
  // Text without an angle bracket is returned as it stands, with its spaces.
  if (lt == std::u16string::npos) return first;
  // Spaces and quotes are stripped from both ends, so a quoted name followed by a bracketed
  // address comes out as the bare name.
  std::u16string name = first.substr(0, lt);
  while (!name.empty() && (name.back() == u' ' || name.back() == u'"')) name.pop_back();
  while (!name.empty() && (name.front() == u' ' || name.front() == u'"')) name.erase(name.begin());
  // A bracketed address with no name before it leaves nothing to show, so the address itself is
  // used.
  return name.empty() ? Address(list) : name;
}

}  // namespace

// Takes the first entry of a comma-separated list and returns what stands between its angle
// brackets. Without a usable pair of brackets it returns the entry with outer spaces trimmed, so a
// bare address works too.
std::u16string Address(const std::u16string& list) {
  std::u16string first = list.substr(0, list.find(u','));
  const auto lt = first.find(u'<');
  const auto gt = first.find(u'>');
  // The closing bracket must come after the opening one; otherwise the unsigned length below would
  // wrap around.
  if (lt != std::u16string::npos && gt != std::u16string::npos && gt > lt)
    return first.substr(lt + 1, gt - lt - 1);
  while (!first.empty() && first.front() == u' ') first.erase(first.begin());
  while (!first.empty() && first.back() == u' ') first.pop_back();
  return first;
}

// The common path of the methods here: RunOp supplies the state, the message is looked up by id,
// and the body runs only if it exists. The object stores no message data, so each call sees the
// store's current content.
template <class L, class F>
HRESULT MessageObj::OnMessage(const L& line, F&& body) noexcept {
  return RunOp(link_, line, [&](SimulatorState& s) -> HRESULT {
    const StoredMessage m = s.store().FindMessage(msgId_);
    if (!m) return E_FAIL;  // deleted meanwhile
    return body(s, m);
  });
}

// Runs an editing body on a full copy of the message and writes the copy back only when the body
// succeeds. A body may therefore change the copy and still return an error without leaving the
// stored message half edited.
template <class L, class F>
HRESULT MessageObj::OnEdit(const L& line, F&& body) noexcept {
  return OnMessage(line, [&](SimulatorState& s, const StoredMessage& view) -> HRESULT {
    const Message before = view.ToMessage();
    // The untouched original is kept beside the working copy so the two can be compared
    // afterwards.
    Message m = before;
    const HRESULT hr = body(s, m);
    // Only S_OK writes, and an edit that changes nothing does not reach ReplaceContent. Setting a
    // header to the value it already has is such a case.
    if (hr == S_OK && m != before) s.store().ReplaceContent(msgId_, m);
    return hr;
  });
}

// Returns one header's full text. The out pointer is checked before RunOp is entered, so a null
// pointer returns E_POINTER without an operation being run.
HRESULT MessageObj::HeaderText(const char* op, int property, BSTR* out) noexcept {
  if (!ClearOut(out)) return E_POINTER;
  return OnMessage(Line(op), [&](SimulatorState&, const StoredMessage& m) {
    *out = NewBstr(m.Header(property));
    return S_OK;
  });
}

HRESULT MessageObj::GetID(LONG* msgId) {
  if (!ClearOut(msgId)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetID"), [&](SimulatorState&, const StoredMessage& m) {
    *msgId = m.Id();
    return S_OK;
  });
}

HRESULT MessageObj::GetFolderID(LONG* folderId) {
  if (!ClearOut(folderId)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetFolderID"), [&](SimulatorState&, const StoredMessage& m) {
    *folderId = m.FolderId();
    return S_OK;
  });
}

HRESULT MessageObj::GetSubject(BSTR* subject) {
  return HeaderText("IOEMessage.GetSubject", header::Subject, subject);
}

// The normalized subject is read as a header property of its own; it is not derived from the
// subject here.
HRESULT MessageObj::GetNormalizedSubject(BSTR* subject) {
  return HeaderText("IOEMessage.GetNormalizedSubject", header::NormalizedSubject, subject);
}

// Uses the display part of the first From entry and falls back to its address when there is no
// name. GetEmailFrom reads the same header but always returns the address part.
HRESULT MessageObj::GetDisplayFrom(BSTR* from) {
  if (!ClearOut(from)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetDisplayFrom"), [&](SimulatorState&, const StoredMessage& m) {
    *from = NewBstr(DisplayName(m.Header(header::From)));
    return S_OK;
  });
}

HRESULT MessageObj::GetDisplayTo(BSTR* to) {
  if (!ClearOut(to)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetDisplayTo"), [&](SimulatorState&, const StoredMessage& m) {
    *to = NewBstr(DisplayName(m.Header(header::To)));
    return S_OK;
  });
}

HRESULT MessageObj::GetState(LONG* state) {
  if (!ClearOut(state)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetState"), [&](SimulatorState&, const StoredMessage& m) {
    *state = m.State();
    return S_OK;
  });
}

// The value replaces the state as a whole, with no masking here. No folder event is posted, unlike
// in MarkAsRead and MarkAsUnread.
HRESULT MessageObj::SetState(LONG state) {
  return OnMessage(Line("IOEMessage.SetState", state), [&](SimulatorState& s, const StoredMessage& m) {
    s.store().SetState(m.Id(), state);
    return S_OK;
  });
}

HRESULT MessageObj::GetEmailFrom(BSTR* address) {
  if (!ClearOut(address)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetEmailFrom"), [&](SimulatorState&, const StoredMessage& m) {
    *address = NewBstr(Address(m.Header(header::From)));
    return S_OK;
  });
}

HRESULT MessageObj::GetEmailTo(BSTR* address) {
  if (!ClearOut(address)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetEmailTo"), [&](SimulatorState&, const StoredMessage& m) {
    *address = NewBstr(Address(m.Header(header::To)));
    return S_OK;
  });
}

// The size is computed on each call from the current content, so it follows edits. It is a sum
// over headers and parts, not the length of what GetSource returns.
HRESULT MessageObj::GetSize(LONG* bytes) {
  if (!ClearOut(bytes)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetSize"), [&](SimulatorState&, const StoredMessage& m) {
    std::size_t size = 0;
    // Text is measured in UTF-8 bytes, not UTF-16 units. A lone header "Hi" counts 2 + 4 = 6;
    // adding a part with text "abc" and 2 raw bytes gives 6 + 3 + 2 = 11.
    for (const auto& [prop, text] : m.Headers()) size += ToUtf8(text).size() + 4;
    for (std::size_t i = 0; i < m.PartCount(); ++i) {
      const StoredPart part = m.PartAt(i);
      size += ToUtf8(part.Text()).size() + part.Bytes().size();
    }
    *bytes = static_cast<LONG>(size);
    return S_OK;
  });
}

HRESULT MessageObj::GetPriority(LONG* priority) {
  if (!ClearOut(priority)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetPriority"), [&](SimulatorState&, const StoredMessage&) {
    *priority = 3;  // normal
    return S_OK;
  });
}

// The value goes into the operation's line but is not stored, so GetPriority goes on answering 3.
// A deleted message still gives E_FAIL.
HRESULT MessageObj::SetPriority(LONG priority) {
  return OnMessage(Line("IOEMessage.SetPriority", priority),
                   [&](SimulatorState&, const StoredMessage&) { return S_OK; });
}

HRESULT MessageObj::GetDate(BSTR* date) {
  if (!ClearOut(date)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetDate"), [&](SimulatorState&, const StoredMessage& m) {
    *date = NewBstr(m.Date());
    return S_OK;
  });
}

HRESULT MessageObj::GetAccountName(BSTR* account) {
  if (!ClearOut(account)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetAccountName"), [&](SimulatorState&, const StoredMessage&) {
    *account = NewBstr(u"");
    return S_OK;
  });
}

HRESULT MessageObj::HasAttachments(LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnMessage(Line("IOEMessage.HasAttachments"), [&](SimulatorState&, const StoredMessage& m) {
    *result = 0;
    // The loop condition also tests the result, so the scan ends at the first attachment.
    for (std::size_t i = 0; i < m.PartCount() && !*result; ++i) *result = m.PartAt(i).Attachment() ? 1 : 0;
    return S_OK;
  });
}

// The handle and location go straight to Navigate; this method does not check them itself.
HRESULT MessageObj::GetBodyHandle(LONG bodyHandle, LONG location, LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetBodyHandle", bodyHandle, location),
                   [&](SimulatorState&, const StoredMessage& m) {
                     *result = m.Navigate(bodyHandle, location);
                     return S_OK;
                   });
}

// The body handles name the part that holds the text: the text part itself, or the multipart container
// it sits in (as the mail client does for alternative bodies).
HRESULT MessageObj::GetPlainBodyHandle(LONG* bodyHandle) {
  if (!ClearOut(bodyHandle)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetPlainBodyHandle"), [&](SimulatorState&, const StoredMessage& m) {
    // Suppose text part 2 sits in container 1: the parent is 1, so 1 is returned. A text part that
    // is the root has parent 0 and is returned itself. If no such part is found, the value from
    // FindTextPart is passed on unchanged.
    const int part = m.FindTextPart("plain");
    const StoredPart p = m.Part(part);
    *bodyHandle = (p && p.Parent()) ? p.Parent() : part;
    return S_OK;
  });
}

// Follows the same parent rule as GetPlainBodyHandle. When the plain and HTML parts share a
// container, both methods return the same handle, so a caller cannot tell the two bodies apart by
// these handles alone.
HRESULT MessageObj::GetHTMLBodyHandle(LONG* bodyHandle) {
  if (!ClearOut(bodyHandle)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetHTMLBodyHandle"), [&](SimulatorState&, const StoredMessage& m) {
    const int part = m.FindTextPart("html");
    const StoredPart p = m.Part(part);
    *bodyHandle = (p && p.Parent()) ? p.Parent() : part;
    return S_OK;
  });
}

HRESULT MessageObj::IsMultipart(LONG bodyHandle, LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnMessage(Line("IOEMessage.IsMultipart", bodyHandle), [&](SimulatorState&, const StoredMessage& m) {
    const StoredPart p = m.Part(bodyHandle);
    // An unknown handle is an error, and the result keeps the cleared value from ClearOut. The
    // other read methods that look up a part by a caller's handle do the same.
    if (!p) return E_INVALIDARG;
    *result = p->Multipart() ? 1 : 0;
    return S_OK;
  });
}

HRESULT MessageObj::GetContentType(LONG bodyHandle, BSTR* contentType) {
  if (!ClearOut(contentType)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetContentType", bodyHandle),
                   [&](SimulatorState&, const StoredMessage& m) {
                     const StoredPart p = m.Part(bodyHandle);
                     if (!p) return E_INVALIDARG;
                     *contentType = NewBstr(FromUtf8Lossy(p.ContentType()));
                     return S_OK;
                   });
}

HRESULT MessageObj::GetContentSubtype(LONG bodyHandle, BSTR* contentSubtype) {
  if (!ClearOut(contentSubtype)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetContentSubtype", bodyHandle),
                   [&](SimulatorState&, const StoredMessage& m) {
                     const StoredPart p = m.Part(bodyHandle);
                     if (!p) return E_INVALIDARG;
                     *contentSubtype = NewBstr(FromUtf8Lossy(p.ContentSubtype()));
                     return S_OK;
                   });
}

HRESULT MessageObj::GetBodyText(LONG bodyHandle, BSTR* text) {
  if (!ClearOut(text)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetBodyText", bodyHandle), [&](SimulatorState&, const StoredMessage& m) {
    const StoredPart p = m.Part(bodyHandle);
    if (!p) return E_INVALIDARG;
    *text = NewBstr(p.Text());
    return S_OK;
  });
}

// Replaces the text of a single part and, where given, its type and subtype. Success is reported
// through result, not through the HRESULT, so callers have to look at both.
HRESULT MessageObj::SetBodyText(LONG bodyHandle, BSTR text, BSTR contentType, BSTR contentSubtype,
                                LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnEdit(Line("IOEMessage.SetBodyText", bodyHandle, text, contentType, contentSubtype),
                [&](SimulatorState&, Message& m) {
                  const std::u16string value = qp::com::ToU16(text), type = qp::com::ToU16(contentType),
                                       subtype = qp::com::ToU16(contentSubtype);
                  MimePart* p = m.Part(bodyHandle);
                  // Returning S_OK here is harmless to the store: the copy is unchanged, so OnEdit
                  // writes nothing.
                  if (!p || p->Multipart()) return S_OK;  // result stays 0
                  p->text = value;
                  // An empty type or subtype means keep the current one, so a caller can change
                  // the text alone.
                  if (!type.empty()) p->contentType = ToUtf8(type);
                  if (!subtype.empty()) p->contentSubtype = ToUtf8(subtype);
                  *result = 1;
                  return S_OK;
                });
}

// The success flag separates a header that is missing from one that is present but empty, since
// the text alone could not show the difference.
HRESULT MessageObj::GetHeaderProperty(LONG bodyHandle, LONG propId, BSTR* value, LONG* success) {
  if (!ClearOut(value, success)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetHeaderProperty", bodyHandle, propId),
                   [&](SimulatorState&, const StoredMessage& m) {
                     if (bodyHandle != m.RootHandle()) return S_OK;  // only the root part has headers
                     const std::optional<std::u16string> text = m.FindHeader(propId);
                     if (!text) return S_OK;
                     *value = NewBstr(*text);
                     *success = 1;
                     return S_OK;
                   });
}

HRESULT MessageObj::SetHeaderProperty(LONG bodyHandle, LONG propId, BSTR value) {
  return OnEdit(Line("IOEMessage.SetHeaderProperty", bodyHandle, propId, value),
                [&](SimulatorState&, Message& m) {
                  // A handle other than the root is an error here, whereas GetHeaderProperty
                  // answers it with S_OK and success 0.
                  if (bodyHandle != m.RootHandle()) return E_INVALIDARG;
                  // Indexing adds the header if it is absent and overwrites it otherwise. An empty
                  // value is stored as an empty header; it does not remove the entry.
                  m.headers[propId] = qp::com::ToU16(value);
                  return S_OK;
                });
}

HRESULT MessageObj::GetFilename(LONG bodyHandle, BSTR* fileName) {
  if (!ClearOut(fileName)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetFilename", bodyHandle), [&](SimulatorState&, const StoredMessage& m) {
    const StoredPart p = m.Part(bodyHandle);
    if (!p) return E_INVALIDARG;
    *fileName = NewBstr(FromUtf8Lossy(p.FileName()));
    return S_OK;
  });
}

HRESULT MessageObj::IsAttachment(LONG bodyHandle, LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnMessage(Line("IOEMessage.IsAttachment", bodyHandle), [&](SimulatorState&, const StoredMessage& m) {
    const StoredPart p = m.Part(bodyHandle);
    if (!p) return E_INVALIDARG;
    *result = p->Attachment() ? 1 : 0;
    return S_OK;
  });
}

// Counts text and raw bytes just as GetSize does for one part, without any share for headers.
HRESULT MessageObj::GetBodySize(LONG bodyHandle, LONG* bytes) {
  if (!ClearOut(bytes)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetBodySize", bodyHandle), [&](SimulatorState&, const StoredMessage& m) {
    const StoredPart p = m.Part(bodyHandle);
    if (!p) return E_INVALIDARG;
    *bytes = static_cast<LONG>(ToUtf8(p.Text()).size() + p.Bytes().size());
    return S_OK;
  });
}

HRESULT MessageObj::InsertBody(LONG bodyHandle, LONG location, LONG* newHandle) {
  if (!ClearOut(newHandle)) return E_POINTER;
  return OnEdit(Line("IOEMessage.InsertBody", bodyHandle, location), [&](SimulatorState&, Message& m) {
    // A new empty text part as the last child of a multipart part.
    MimePart* p = m.Part(bodyHandle);
    // Only a container can take children. The new handle comes from the working copy and becomes
    // valid in the store when OnEdit writes that copy back.
    if (!p || !p->Multipart()) return E_INVALIDARG;
    *newHandle = m.AddPart(bodyHandle, MimePart{});
    return S_OK;
  });
}

// Removes a part together with everything below it. The steps depend on their order: collect the
// subtree, unlink it from the parent, then erase the parts.
HRESULT MessageObj::DeleteBody(LONG bodyHandle) {
  return OnEdit(Line("IOEMessage.DeleteBody", bodyHandle), [&](SimulatorState&, Message& m) {
    MimePart* p = m.Part(bodyHandle);
    if (!p || !p->parent) return E_INVALIDARG;  // the root stays
    // The list serves as a work queue that grows while it is read. With 1 holding {2, 3} and 3
    // holding {4, 5}, deleting 3 collects {3, 4, 5}. The outer loop goes by index because
    // push_back may reallocate the list.
    std::vector<int> doomed{bodyHandle};
    for (std::size_t i = 0; i < doomed.size(); ++i)
      for (int child : m.Part(doomed[i])->children) doomed.push_back(child);
    // The parent is not in the doomed list, so its child list must drop the handle, or it would
    // still name an erased part. In the example, part 1 keeps {2}. This is done before the erase,
    // which can move the parts and leave this reference dangling.
    auto& siblings = m.Part(p->parent)->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), bodyHandle), siblings.end());
    // Parts are matched by handle, so their order in the list does not matter.
    std::erase_if(m.parts, [&](const MimePart& part) {
      return std::find(doomed.begin(), doomed.end(), part.handle) != doomed.end();
    });
    return S_OK;
  });
}

// Builds a short source text from three headers and the plain body; other headers and parts do not
// appear in it.
HRESULT MessageObj::GetSource(BSTR* source) {
  if (!ClearOut(source)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetSource"), [&](SimulatorState&, const StoredMessage& m) {
    std::u16string text = u"Subject: " + m.Header(header::Subject) + u"\r\nFrom: " + m.Header(header::From) +
                          u"\r\nTo: " + m.Header(header::To) + u"\r\n\r\n";
    // This uses the text part itself, not its container as GetPlainBodyHandle would. Without a
    // plain part the source ends after the blank line that closes the headers.
    if (const StoredPart p = m.Part(m.FindTextPart("plain"))) text += p.Text();
    *source = NewBstr(text);
    return S_OK;
  });
}

HRESULT MessageObj::SetMarkOn() {
  return OnMessage(Line("IOEMessage.SetMarkOn"), [&](SimulatorState& s, const StoredMessage& m) {
    s.store().SetMarked(m.Id(), true);
    return S_OK;
  });
}

HRESULT MessageObj::SetMarkOff() {
  return OnMessage(Line("IOEMessage.SetMarkOff"), [&](SimulatorState& s, const StoredMessage& m) {
    s.store().SetMarked(m.Id(), false);
    return S_OK;
  });
}

HRESULT MessageObj::IsMarked(LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnMessage(Line("IOEMessage.IsMarked"), [&](SimulatorState&, const StoredMessage& m) {
    *result = m.Marked() ? 1 : 0;
    return S_OK;
  });
}

HRESULT MessageObj::IsUnread(LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnMessage(Line("IOEMessage.IsUnread"), [&](SimulatorState&, const StoredMessage& m) {
    *result = m.Unread() ? 1 : 0;
    return S_OK;
  });
}

HRESULT MessageObj::MarkAsRead() {
  return OnMessage(Line("IOEMessage.MarkAsRead"), [&](SimulatorState& s, const StoredMessage& m) {
    // A message that is already read changes nothing, so no unread event is posted for it.
    if (m.Unread() == false) return S_OK;
    // The folder id is copied out because the posted lambda must not hold on to m, which belongs
    // to this call.
    const int folderId = m.FolderId();
    // The flag is set before the event is posted, so a handler that asks about the message finds
    // the new value.
    s.store().SetUnread(m.Id(), false);
    s.Post([&s, folderId] {
      s.FireFolderManagers(oeapi::dispids::OEFolderManager::OnFolderUnreadChanged, "OnFolderUnreadChanged",
                           {folderId});
    });
    return S_OK;
  });
}

// The mirror of MarkAsRead: it acts only on a message that is read now, and posts the same event,
// because the folder's unread count changes either way.
HRESULT MessageObj::MarkAsUnread() {
  return OnMessage(Line("IOEMessage.MarkAsUnread"), [&](SimulatorState& s, const StoredMessage& m) {
    if (m.Unread() == true) return S_OK;
    const int folderId = m.FolderId();
    s.store().SetUnread(m.Id(), true);
    s.Post([&s, folderId] {
      s.FireFolderManagers(oeapi::dispids::OEFolderManager::OnFolderUnreadChanged, "OnFolderUnreadChanged",
                           {folderId});
    });
    return S_OK;
  });
}

HRESULT MessageObj::MoveToFolder(LONG folderId, oeapi::IOEMessage** moved) {
  if (!ClearOut(moved)) return E_POINTER;
  return OnMessage(Line("IOEMessage.MoveToFolder", folderId), [&](SimulatorState& s, const StoredMessage& m) {
    // The target must exist, and the root is refused as a place for messages. CloneToFolder
    // applies the same rule.
    if (!s.store().FindFolder(folderId) || folderId == Store::kRootId) return E_INVALIDARG;
    // The id is read before the move, so the lines after it do not depend on the view of the old
    // state.
    const int id = m.Id();
    // Moving a message to the folder it is already in skips the store and the change notice, yet
    // still returns an object. A move keeps the id, so this object and the returned one name the
    // same message.
    if (m.FolderId() != folderId) {
      s.store().MoveMessage(id, folderId);
      s.PluginChanged("plug-in moved message #" + std::to_string(id) + " to folder " +
                      std::to_string(folderId));
    }
    *moved = qp::com::Make<MessageObj>(link_, id).detach();
    return S_OK;
  });
}

HRESULT MessageObj::GetCC(BSTR* cc) {
  return HeaderText("IOEMessage.GetCC", header::Cc, cc);
}

// The reply address is taken from the From header, and the full header text is returned, name
// included.
HRESULT MessageObj::GetReplyTo(BSTR* replyTo) {
  return HeaderText("IOEMessage.GetReplyTo", header::From, replyTo);
}

HRESULT MessageObj::GetInternetMessageID(BSTR* messageId) {
  if (!ClearOut(messageId)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetInternetMessageID"), [&](SimulatorState&, const StoredMessage& m) {
    // The identifier is made from the store id, not read from a header. It therefore stays the
    // same when the message moves, while a clone gets a different one.
    std::string id = std::to_string(m.Id());
    id.insert(id.begin(), '<');
    id.append("@store.sim>");
    *messageId = NewBstr(FromUtf8Lossy(id));
    return S_OK;
  });
}

// Gives the same date as GetDate.
HRESULT MessageObj::GetReceivedDate(BSTR* date) {
  if (!ClearOut(date)) return E_POINTER;
  return OnMessage(Line("IOEMessage.GetReceivedDate"), [&](SimulatorState&, const StoredMessage& m) {
    *date = NewBstr(m.Date());
    return S_OK;
  });
}

HRESULT MessageObj::IsDownloaded(LONG* result) {
  if (!ClearOut(result)) return E_POINTER;
  return OnMessage(Line("IOEMessage.IsDownloaded"), [&](SimulatorState&, const StoredMessage&) {
    *result = 1;
    return S_OK;
  });
}

HRESULT MessageObj::Delete(LONG permanent) {
  return OnMessage(Line("IOEMessage.Delete", permanent), [&](SimulatorState& s, const StoredMessage& m) {
    const int id = m.Id();
    // After a permanent delete, later calls on this object return E_FAIL. After a move to Deleted
    // Items they go on working, because the id is unchanged.
    DeleteStoredMessage(s, id, permanent != 0);
    s.PluginChanged("plug-in deleted message #" + std::to_string(id));
    return S_OK;
  });
}

HRESULT MessageObj::CloneToFolder(LONG folderId, oeapi::IOEMessage** copy) {
  if (!ClearOut(copy)) return E_POINTER;
  return OnMessage(
      Line("IOEMessage.CloneToFolder", folderId), [&](SimulatorState& s, const StoredMessage& m) {
        if (!s.store().FindFolder(folderId) || folderId == Store::kRootId) return E_INVALIDARG;
        // The copy gets an id of its own. The returned object names the copy, while this object
        // stays with the original. Cloning into the message's own folder is allowed, unlike a move
        // there, which does nothing.
        const int id = s.store().CloneMessage(m.Id(), folderId);
        s.PluginChanged("plug-in copied message #" + std::to_string(m.Id()) + " to #" + std::to_string(id));
        *copy = qp::com::Make<MessageObj>(link_, id).detach();
        return S_OK;
      });
}

// Edits made through OnEdit have already reached the store by the time they return; this passes
// the id to the store's own Commit.
HRESULT MessageObj::Commit() {
  return OnMessage(Line("IOEMessage.Commit"), [&](SimulatorState& s, const StoredMessage& m) {
    s.store().Commit(m.Id());
    return S_OK;
  });
}

}  // namespace sim
