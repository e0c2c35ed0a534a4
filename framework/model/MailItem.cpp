// TzebOEItem and TzebOEMailItem: a message window's message and a stored message, read and changed
// through OEAPI.
#include "zeb/MailItem.h"

#include <oeapi/Html.h>

#include <new>

#include "ModelSupport.h"
#include "qp/com/result.h"
#include "qp/com/variant.h"
#include "vcl/SysUtils.h"
#include "zeb/BlockPool.h"
#include "zeb/Explorer.h"
#include "zeb/Folders.h"
#include "zeb/Selection.h"

namespace zeb {
namespace {

// Compared with TzebOEFolder::Kind(); Read gives 5 to a folder when IsKind5 is the first test to
// answer 1.
constexpr LONG kDraftsKind = 5;
// IDispatch's reserved interface argument.
constexpr IID kNoInterface{};

// A copy of the text for an operation that takes its BSTR by reference (and may replace it).
template <class Call>
void PassByReference(const std::u16string& value, Call&& call) {
  // The string is released from its owner because the callee may free it and put another in its
  // place. Whatever pointer is there after the call is owned again below and freed once.
  BSTR text = qp::com::ToBstr(value).release();
  call(&text);
  qp::com::UniqueBstr owned(text);
}

// Turns a failure into an exception that carries both the code and its text; success codes other
// than S_OK pass.
void OleCheck(HRESULT hr) {
  if (FAILED(hr)) throw vcl::EOleSysError(qp::com::FormatHResult(hr), hr);
}

// A property of a dispatch object, read by name.
qp::com::UniqueVariant PropertyOf(IDispatch* object, const char16_t* name) {
  const std::u16string member(name);
  const auto ole = qp::com::Ole(member);
  // names[0] points into `ole`, so `member` and `ole` must stay alive until GetIDsOfNames has
  // returned.
  LPOLESTR names[] = {const_cast<LPOLESTR>(ole.get())};
  DISPID id = 0;
  OleCheck(object->GetIDsOfNames(kNoInterface, names, 1, LOCALE_USER_DEFAULT, &id));
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  qp::com::UniqueVariant result;
  OleCheck(object->Invoke(id, kNoInterface, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.put(),
                          nullptr, nullptr));
  return result;
}

// Being noreturn, it lets callers go on after the check as if the pointer were tested.
// CannotGetHTMLBody("Body") reads "The HTMLBody property cannot be got. Body is not accessible."
[[noreturn]] void CannotGetHTMLBody(const char* what) {
  throw vcl::Exception(std::string("The HTMLBody property cannot be got. ") + what + " is not accessible.");
}

LONG RootPart(oeapi::IOEMessage* message) {
  return model::LongOf([&](LONG* out) { message->GetBodyHandle(0, oeapi::kBodyRoot, out); });
}

}  // namespace

// ---- TzebOEItem
// ---------------------------------------------------------------------------------------------

TzebOEItem::TzebOEItem(TzebOEApplication* OEApplication) : oeApplication_(OEApplication) {}

TzebOEItem::TzebOEItem(TzebOEApplication* OEApplication, TzebOEInspectorBarType Kind)
    : TzebOEItem(OEApplication) {
  // ibtMailRead is not stored, so such an item needs no Extra block for it. During this
  // constructor NewExtra is the base version; a mail item uses the other constructor, so that its
  // block is made later as Details.
  if (Kind != ibtMailRead) ExtraRef().kind = Kind;
}

TzebOEItem::~TzebOEItem() = default;

std::unique_ptr<TzebOEItem::Extra> TzebOEItem::NewExtra() const {
  return std::make_unique<Extra>();
}

// Makes the block on first need through NewExtra, so a derived item gets its own larger type. Once
// made it is not replaced here, so references into it stay valid.
TzebOEItem::Extra& TzebOEItem::ExtraRef() {
  if (!extra_) extra_ = NewExtra();
  return *extra_;
}

const qp::com::ComPtr<oeapi::IOEMsgWnd>& TzebOEItem::MsgWnd() const noexcept {
  // A shared empty pointer lets the getter return a reference without making an Extra block just
  // to answer "none".
  static const qp::com::ComPtr<oeapi::IOEMsgWnd> kNone;
  return extra_ ? extra_->msgWnd : kNone;
}

void TzebOEItem::SetMsgWnd(qp::com::ComPtr<oeapi::IOEMsgWnd> msgWnd) {
  // Setting null on an item without Extra changes nothing and so allocates nothing; with Extra it
  // clears the old window.
  if (msgWnd || extra_) ExtraRef().msgWnd = std::move(msgWnd);
}

const std::u16string& TzebOEItem::HTMLBodyCache() const noexcept {
  static const std::u16string kNone;
  return extra_ ? extra_->htmlBodyCache : kNone;
}

std::u16string TzebOEItem::GetBody() {
  // Without a message window the plain getters answer empty or 0 and the plain setters do nothing,
  // whereas the HTML body methods throw.
  if (!MsgWnd()) return {};
  return model::TextOf([&](BSTR* out) { MsgWnd()->GetBody(out); });
}

void TzebOEItem::SetBody(const std::u16string& Value) {
  if (MsgWnd()) PassByReference(Value, [&](BSTR* text) { MsgWnd()->SetBody(text); });
}

std::int32_t TzebOEItem::GetBodyLength() {
  if (!MsgWnd()) return 0;
  return model::LongOf([&](LONG* out) { MsgWnd()->GetBodyLength(out); });
}

std::u16string TzebOEItem::GetCC() {
  if (!MsgWnd()) return {};
  return model::TextOf([&](BSTR* out) { MsgWnd()->GetCC(out); });
}

void TzebOEItem::SetCC(const std::u16string& Value) {
  if (MsgWnd()) MsgWnd()->SetCC(qp::com::ToBstr(Value).get());
}

// Goes from the window to its document, to the document's body element and to that element's outer
// HTML. A missing step throws with the name of what could not be reached.
std::u16string TzebOEItem::GetHTMLBody() {
  if (!MsgWnd()) CannotGetHTMLBody("IOEMsgWnd");
  qp::com::ComPtr<IDispatch> document;
  MsgWnd()->GetHTMLDocument(document.put());
  if (!document) CannotGetHTMLBody("IHTMLDocument2(IDispatch)");
  qp::com::ComPtr<IDispatch> html;
  // Both are needed: the call may fail, or report success and still leave no pointer.
  if (FAILED(document->QueryInterface(oeapi::IID_IHTMLDocument2, html.put_void())) || !html)
    CannotGetHTMLBody("IHtmlDocument2");
  qp::com::UniqueVariant body = PropertyOf(html.get(), oeapi::kHTMLDocumentBodyName);
  // The variant must hold an object before pdispVal may be read from it, and the object itself may
  // be null.
  if (body.vt() != VT_DISPATCH || !body.get().pdispVal) CannotGetHTMLBody("Body");
  return qp::com::VariantToU16(PropertyOf(body.get().pdispVal, oeapi::kHTMLElementOuterHTMLName).get());
}

void TzebOEItem::SetHTMLBody(const std::u16string& Value) {
  if (!MsgWnd()) throw vcl::Exception("The HTMLBody property cannot be set. IOEMsgWnd is not accessible.");
  PassByReference(Value, [&](BSTR* text) { MsgWnd()->SetHTMLBody(text); });
}

std::u16string TzebOEItem::GetSubject() {
  if (!MsgWnd()) return {};
  return model::TextOf([&](BSTR* out) { MsgWnd()->GetSubject(out); });
}

void TzebOEItem::SetSubject(const std::u16string& Value) {
  if (MsgWnd()) MsgWnd()->SetSubject(qp::com::ToBstr(Value).get());
}

std::u16string TzebOEItem::GetTo() {
  if (!MsgWnd()) return {};
  return model::TextOf([&](BSTR* out) { MsgWnd()->GetTo(out); });
}

void TzebOEItem::SetTo(const std::u16string& Value) {
  if (MsgWnd()) MsgWnd()->SetTo(qp::com::ToBstr(Value).get());
}

void TzebOEItem::Send() {
  // Sends only from a compose window; for other kinds the call does nothing.
  if (MsgWnd() && Kind() == ibtMailCompose) MsgWnd()->Send();
}

// ---- TzebOEMailItem
// -----------------------------------------------------------------------------------------

namespace {

TzebOESelection* SelectionOf(const TzebOEApplication* app) noexcept {
  TzebOEExplorer* explorer = app ? app->Explorer() : nullptr;
  return explorer ? explorer->Selection() : nullptr;
}

// The part that holds the body of a variant: the named part itself, or, when that is a container, the
// first text part of that subtype found level by level from the root's first child down the first
// children. Only the first child of each level is followed down.
LONG FindBodyPart(oeapi::IOEMessage* message, bool html) {
  const LONG named = model::LongOf(
      [&](LONG* out) { html ? message->GetHTMLBodyHandle(out) : message->GetPlainBodyHandle(out); });
  // No body of this variant at all; callers take 0 as nothing to read or write.
  if (named == 0) return 0;
  if (model::LongOf([&](LONG* out) { message->IsMultipart(named, out); }) != 1) return named;
  const std::u16string subtype = html ? u"html" : u"plain";
  auto navigate = [&](LONG part, LONG location) {
    return model::LongOf([&](LONG* out) { message->GetBodyHandle(part, location, out); });
  };
  // Example for HTML: the root's first child is a container, and that holds text/plain, then
  // text/html. The first level skips the container, the next one passes over text/plain for its
  // subtype and returns text/html.
  for (LONG level = navigate(RootPart(message), oeapi::kBodyFirstChild); level != 0;
       level = navigate(level, oeapi::kBodyFirstChild)) {
    for (LONG part = level; part != 0; part = navigate(part, oeapi::kBodyNext)) {
      if (model::LongOf([&](LONG* out) { message->IsMultipart(part, out); }) != 0) continue;
      if (model::TextOf([&](BSTR* out) { message->GetContentType(part, out); }) == u"text" &&
          model::TextOf([&](BSTR* out) { message->GetContentSubtype(part, out); }) == subtype)
        return part;
    }
  }
  return 0;
}

}  // namespace

TzebOEMailItem::TzebOEMailItem(TzebOEApplication* OEApplication, TzebOEItems* Items)
    : TzebOEItem(OEApplication), items_(Items) {}

TzebOEMailItem::~TzebOEMailItem() {
  // Unlink finds the item by slot_ and msgId_, so it comes while both are intact. The message and
  // recipients are released after the list and the selection have been told.
  if (items_) items_->Unlink(this);
  if (TzebOESelection* selection = SelectionOf(OEApplication())) selection->ItemFreed(this);
  if (Details* details = DetailIf()) {
    details->message.reset();
    details->recipients.reset();
  }
}

namespace {
// Never destroyed, as an item may be freed by a static's destructor after the pool's would have run; only
// trimmed when the module ends, so that unloading it leaves no chunk behind.
details::BlockPool& ItemPool() {
  alignas(details::BlockPool) static std::byte storage[sizeof(details::BlockPool)];
  // Placement new into static storage means no destructor is registered for the pool itself; just
  // the pointer is a static, and it stays usable to the very end.
  static details::BlockPool* pool = new (storage) details::BlockPool(sizeof(TzebOEMailItem));
  static const struct TrimAtEnd {
    ~TrimAtEnd() { pool->Trim(); }
  } trim;
  return *pool;
}
}  // namespace

void* TzebOEMailItem::operator new(std::size_t size) {
  // The pool's blocks have exactly this size, so a larger derived class goes to the global
  // allocator. operator delete must choose by the same test, or a block would go back to the wrong
  // place.
  if (size != sizeof(TzebOEMailItem)) return ::operator new(size);
  return ItemPool().Allocate();
}

void TzebOEMailItem::operator delete(void* block, std::size_t size) noexcept {
  if (size != sizeof(TzebOEMailItem)) return ::operator delete(block);
  ItemPool().Free(block);
}

std::unique_ptr<TzebOEItem::Extra> TzebOEMailItem::NewExtra() const {
  // DetailIf and Detail rely on a mail item's extra block being Details, so this must stay its
  // only source.
  return std::make_unique<Details>();
}

const std::u16string& TzebOEMailItem::BodyCache() const noexcept {
  static const std::u16string kNone;
  const Details* details = DetailIf();
  return details ? details->bodyCache : kNone;
}

TzebOEFolder* TzebOEMailItem::Folder() const noexcept {
  return items_ ? items_->Folder() : nullptr;
}

// Keeps the message after the first fetch through the folder. It is null when the item has no
// list, the folder no interface or the store no such message, and then the next call tries again.
// The caller gets its own reference, which outlives ReleaseMessage.
qp::com::ComPtr<oeapi::IOEMessage> TzebOEMailItem::GetMessage() {
  qp::com::ComPtr<oeapi::IOEMessage>& message = Detail().message;
  if (!message) {
    TzebOEFolder* folder = Folder();
    qp::com::ComPtr<oeapi::IOEFolder> intf = folder ? folder->GetFolderIntf() : nullptr;
    if (intf) intf->GetMessage(msgId_, message.put());
  }
  return message;
}

void TzebOEMailItem::SetMsgId(std::int32_t Value) {
  const std::int32_t old = msgId_;
  if (old == Value) return;
  // The index entry is removed under the old id and made again under the new one. Left as it was,
  // a lookup of the old id would return this item and the new id would miss it.
  if (items_) items_->Unindex(slot_, old);
  msgId_ = Value;
  if (items_) items_->Index(msgId_, slot_);
  TzebOESelection* selection = SelectionOf(OEApplication());
  if (selection && selection->Count() > 0) selection->ItemIdChanged(this, old, Value);
}

TzebOERecipients* TzebOEMailItem::Recipients() {
  // This reference stays valid while GetMessage also goes through Detail(), because the block is
  // made once.
  vcl::TOwned<TzebOERecipients>& recipients = Detail().recipients;
  if (recipients) return recipients.get();
  recipients = vcl::Create<TzebOERecipients>(OEApplication(), this);
  if (auto message = GetMessage()) {
    const LONG root = RootPart(message.get());
    // Pairs a header with the recipient kind its addresses get: 0 sender, 1 To, 2 Cc, 3 Bcc.
    // Addresses() selects by these numbers.
    static constexpr struct {
      LONG property;
      std::uint8_t kind;
    } kHeaders[] = {
        {oeapi::kHeaderFrom, 0}, {oeapi::kHeaderTo, 1}, {oeapi::kHeaderCc, 2}, {oeapi::kHeaderBcc, 3}};
    for (const auto& header : kHeaders) {
      LONG success = 0;
      const std::u16string text =
          model::TextOf([&](BSTR* out) { message->GetHeaderProperty(root, header.property, out, &success); });
      // The text counts only when OEAPI reports success with 1; an absent or empty header adds
      // nobody.
      if (success == 1 && !text.empty()) recipients->ParseAddresses(text, header.kind);
    }
  }
  return recipients.get();
}

bool TzebOEMailItem::CanBeSentAgain() {
  auto message = GetMessage();
  if (!message) return false;
  // The state is a set of bits; the message qualifies when the unsent bit is clear, whatever the
  // others are.
  return (model::LongOf([&](LONG* out) { message->GetState(out); }) & oeapi::kMessageStateUnsent) == 0;
}

void TzebOEMailItem::SetMark(bool Value) {
  if (auto message = GetMessage()) Value ? message->SetMarkOn() : message->SetMarkOff();
}

// Commits the changes made on the cached message. If WriteBody had to take the selection away from
// it, the message is selected again afterwards.
void TzebOEMailItem::Save() {
  auto message = GetMessage();
  if (!message) return;
  message->Commit();
  if (!Reselect()) return;
  // The guard clears the flag on the way out, also without an API or after an exception, so the
  // next Save does not select again.
  auto clear = qp::com::MakeScopeExit([this] { Detail().reselect = false; });
  if (oeapi::TOEAPIObj* api = OEApplication() ? OEApplication()->OEAPIObj() : nullptr)
    api->SetSelectedMessage(msgId_);
}

// Refreshes the cache when the message and a matching part are there. Otherwise it returns what
// was last read or written, which is empty at first.
std::u16string TzebOEMailItem::ReadBody(Variant variant, std::u16string& cache) {
  if (auto message = GetMessage()) {
    if (const LONG part = FindBodyPart(message.get(), variant == Variant::Html))
      cache = model::TextOf([&](BSTR* out) { message->GetBodyText(part, out); });
  }
  return cache;
}

void TzebOEMailItem::WriteBody(Variant variant, const std::u16string& value, std::u16string& cache) {
  auto message = GetMessage();
  if (!message) return;
  TzebOECOMAddInModule* module = model::ModuleOf(OEApplication());
  TzebOESelection* selection = SelectionOf(OEApplication());
  // Windows Mail does not take a body change of the message it shows.
  if (module && module->IsWindowsMail() && selection && selection->Contains(this)) {
    // Clears the selection so that the change is taken; the reselect flag tells Save to bring it
    // back. It is set before the part is searched, so Save restores the selection even if no part
    // is found.
    if (oeapi::TOEAPIObj* api = OEApplication()->OEAPIObj()) api->SetSelectedMessage(-1);
    Detail().reselect = true;
  }
  const bool html = variant == Variant::Html;
  const LONG part = FindBodyPart(message.get(), html);
  if (part == 0) return;
  LONG result = 0;
  // The temporary strings live until the end of this statement, which is long enough for the call.
  // The change is not committed here; that is left to Save.
  message->SetBodyText(part, qp::com::ToBstr(value).get(), qp::com::ToBstr(u"text").get(),
                       qp::com::ToBstr(html ? u"html" : u"plain").get(), &result);
  // The cache follows only a change that OEAPI confirmed with 1, so it does not claim text the
  // message refused.
  if (result == 1) cache = value;
}

std::u16string TzebOEMailItem::GetBody() {
  return ReadBody(Variant::Plain, Detail().bodyCache);
}
void TzebOEMailItem::SetBody(const std::u16string& Value) {
  WriteBody(Variant::Plain, Value, Detail().bodyCache);
}
std::u16string TzebOEMailItem::GetHTMLBody() {
  return ReadBody(Variant::Html, HTMLBodyCacheRef());
}
void TzebOEMailItem::SetHTMLBody(const std::u16string& Value) {
  WriteBody(Variant::Html, Value, HTMLBodyCacheRef());
}

std::int32_t TzebOEMailItem::GetBodyLength() {
  // Without a message the length is 0, even if the cache still holds a body.
  if (!GetMessage()) return 0;
  // Counts the UTF-16 units of the plain body: a character outside the basic plane, stored as a
  // surrogate pair, counts as 2.
  return static_cast<std::int32_t>(GetBody().size());
}

std::u16string TzebOEMailItem::GetSubject() {
  auto message = GetMessage();
  if (!message) return {};
  const LONG root = RootPart(message.get());
  LONG success = 0;
  return model::TextOf(
      [&](BSTR* out) { message->GetHeaderProperty(root, oeapi::kHeaderSubject, out, &success); });
}

// The subject is changed on a copy in the same folder, which then replaces the original. The item
// object stays the same but gets the copy's message and id.
void TzebOEMailItem::SetSubject(const std::u16string& Value) {
  auto message = GetMessage();
  TzebOEFolder* folder = Folder();
  if (!message || !folder) return;
  qp::com::ComPtr<oeapi::IOEMessage> copy;
  message->CloneToFolder(folder->ID(), copy.put());
  if (!copy) return;
  const LONG root = RootPart(copy.get());
  const auto subject = qp::com::ToBstr(Value);
  // The normalized subject is filled in only where the copy has none; an existing one is kept.
  if (model::TextOf([&](BSTR* out) { copy->GetNormalizedSubject(out); }).empty())
    copy->SetHeaderProperty(root, oeapi::kHeaderNormalizedSubject, subject.get());
  copy->SetHeaderProperty(root, oeapi::kHeaderSubject, subject.get());
  copy->Commit();
  // A copy OEAPI cannot name is no replacement: the original stays.
  const LONG copyId = model::LongOf([&](LONG* out) { copy->GetID(out); });
  if (copyId == 0) return;
  // The original goes only now that the copy is committed and has an id, so an early return above
  // leaves it in place.
  message->Delete(1);
  Detail().message = std::move(copy);
  // SetMsgId moves the item to its new id in the list's index and tells the selection, so lookups
  // by the copy's id find this same item.
  SetMsgId(copyId);
}

// Joins the recipients of one kind as name and address in angle brackets, or just the bracketed
// address when there is no name. Every entry ends in a semicolon, the last one too, and no space
// follows it.
std::u16string TzebOEMailItem::Addresses(std::uint8_t kind) {
  std::u16string text;
  TzebOERecipients* recipients = Recipients();
  for (int i = 1; i <= recipients->Count(); ++i) {
    const TzebOERecipient* r = recipients->Items(i);
    if (r->Kind() != kind) continue;
    if (r->Name().empty())
      text += u"<" + r->Address() + u">;";
    else
      text += r->Name() + u" <" + r->Address() + u">;";
  }
  return text;
}

std::u16string TzebOEMailItem::GetTo() {
  return Addresses(1);
}
std::u16string TzebOEMailItem::GetCC() {
  return Addresses(2);
}

void TzebOEMailItem::Send() {
  // Drops the cached message first, so that the folder and message ids below are read from a
  // freshly fetched one.
  ReleaseMessage();
  auto message = GetMessage();
  if (!message) return;
  TzebOEFolder* folder = Folder();
  const bool drafts = folder && folder->Kind() == kDraftsKind;
  const LONG folderId = model::LongOf([&](LONG* out) { message->GetFolderID(out); });
  const LONG msgId = model::LongOf([&](LONG* out) { message->GetID(out); });
  // Both references, the local one and the cached one, are given up before OEAPI is asked to send
  // the stored message.
  message.reset();
  ReleaseMessage();
  if (oeapi::TOEAPIObj* api = OEApplication() ? OEApplication()->OEAPIObj() : nullptr)
    api->SendStoredMessage(folderId, msgId);
  // Only an item in a folder of the drafts kind is removed after sending; elsewhere the item and
  // its message stay.
  if (!drafts) return;
  // Fetches the message again by id, since it may be gone after sending, and deletes it if it is
  // still there.
  if (auto sent = GetMessage()) sent->Delete(1);
  // Destroys this item, so nothing may follow here, and a caller must not use its pointer after
  // sending from drafts.
  Free();
}

}  // namespace zeb
