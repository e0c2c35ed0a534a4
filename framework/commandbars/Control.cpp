// TzebOECustomControl: defaults, the setters' order (equality test, binding, host, store), Checked and
// ControlTag rules, Caption streaming and guarded clicks.
#include <winapi.h>

#include "qp/com/strings.h"
#include "qp/com/unique.h"
#include "vcl/Dialogs.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Controls.h"
#include "zeb/Trace.h"

namespace zeb {
namespace {

// Throws instead of returning an empty tag, so a control whose GUID cannot be generated is never
// constructed.
std::string NewControlTag() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) throw vcl::EOleError("A control tag could not be generated");
  return vcl::GUIDToString(guid);
}

constexpr char kControlTagQuestion[] =
    "The ControlTag property is generated automatically and will be used by\r\nZebworks when the control is "
    "refreshed. Do you want to change it?";

}  // namespace

TzebOECustomControl::TzebOECustomControl(vcl::TCollection* collection)
    : vcl::TCollectionItem(collection), controlTag_(NewControlTag()) {}

TzebOECustomControl::~TzebOECustomControl() {
  module_ = nullptr;
  oeApplication_ = nullptr;
}

// Hands the collection back so that the check can sit inside an expression. A null collection
// passes, and otherwise the item class must be the collection's item class or descend from it.
vcl::TCollection* TzebOECustomControl::RequireItemClass(vcl::TCollection* collection,
                                                        const vcl::TClassInfo& itemClass) {
  if (collection && !itemClass.InheritsFrom(collection->ItemClass()))
    throw vcl::EInvalidOperation(
        vcl::Format("A %s cannot be an item of a %s", itemClass.Name(), collection->ClassName()));
  return collection;
}

// Drops the first letter of the class name and appends the one-based position: a class named
// TzebOEMenuItem at index 0 gives "zebOEMenuItem1". The field is written directly, so nothing is
// sent to the host.
void TzebOECustomControl::SetDefaultCaption(const vcl::TClassInfo& cls) {
  caption_ = qp::com::AnsiToWide(cls.Name().substr(1) + vcl::IntToStr(Index() + 1));
}

// Copies the fields without going through the setters, so no host call is made. The copy gives up
// its own generated tag and takes the source's tag, host ids, module and application.
void TzebOECustomControl::CopyFrom(const TzebOECustomControl& source) {
  controlId_ = source.controlId_;
  separatorId_ = source.separatorId_;
  controlId2_ = source.controlId2_;
  separatorId2_ = source.separatorId2_;
  checked_ = source.checked_;
  visible_ = source.visible_;
  enabled_ = source.enabled_;
  controlTag_ = source.controlTag_;
  caption_ = source.caption_;
  beginGroup_ = source.beginGroup_;
  onClick_ = source.onClick_;
  module_ = source.module_;
  oeApplication_ = source.oeApplication_;
}

vcl::TComponent* TzebOECustomControl::OwningComponent() const {
  return vcl::OwningComponent(this);
}

// A control without an owning component is in no state at all, so this returns false for every
// flag.
bool TzebOECustomControl::OwnerIn(vcl::TComponentStateFlag flag) const {
  const vcl::TComponent* owner = OwningComponent();
  return owner && owner->ComponentState().Contains(flag);
}

// The field is stored last: if the binding or the host call throws, the old value stays, and
// setting the same value again is not swallowed by the equality test. The caption, enabled and
// visible setters keep the same order.
void TzebOECustomControl::SetBeginGroup(bool value) {
  if (value == beginGroup_) return;
  ConnectMsgWnd();
  PutBeginGroup(value);
  beginGroup_ = value;
}

void TzebOECustomControl::SetCaption(const std::u16string& value) {
  if (value == caption_) return;
  ConnectMsgWnd();
  PutCaption(value);
  caption_ = value;
}

// Reading is not a plain field access: it binds to the window and lets FetchChecked refresh the
// stored value first, which is why the method is not const.
bool TzebOECustomControl::Checked() {
  ConnectMsgWnd();
  FetchChecked(checked_);
  return checked_;
}

void TzebOECustomControl::SetChecked(bool value) {
  if (value == checked_) return;
  // While the form loads, Checked comes before Style: accept it then.
  if (!OwnerIn(vcl::csLoading) && !HasCheckedStyle()) return;
  ConnectMsgWnd();
  PutChecked(value);
  checked_ = value;
}

void TzebOECustomControl::SetControlTag(const std::string& value) {
  // The question appears only for a change made in the designer. While a form is being read the
  // second test fails, so stored tags load without a dialog.
  if (OwnerIn(vcl::csDesigning) && !OwnerIn(vcl::csReading) &&
      vcl::MessageDlg(kControlTagQuestion, vcl::mtConfirmation, {vcl::mbYes, vcl::mbNo}, 0) != vcl::mrYes)
    return;
  // An empty value is ignored and the present tag stays.
  if (value.empty()) return;
  controlTag_ = value;
}

void TzebOECustomControl::SetEnabled(bool value) {
  if (value == enabled_) return;
  ConnectMsgWnd();
  PutEnabled(value);
  enabled_ = value;
}

void TzebOECustomControl::SetVisible(bool value) {
  if (value == visible_) return;
  ConnectMsgWnd();
  PutVisible(value);
  visible_ = value;
}

void TzebOECustomControl::DoClick(vcl::TObject*) {
  // A click that arrives while the handler is still running, for example because the handler runs
  // a message loop, is dropped and not queued.
  if (!onClick_.Assigned() || inClick_) return;
  inClick_ = true;
  // The flag is cleared on every way out, including an exception leaving the handler; otherwise
  // the control would ignore all later clicks.
  const auto done = qp::com::MakeScopeExit([this] { inClick_ = false; });
  vcl::FireEvent(
      onClick_,
      [this](vcl::Exception& e) {
        // Without a module there is nobody to report to, so the exception goes on to the caller.
        // The bare throw needs the exception to be still in handling when this callback runs.
        if (!module_) throw;
        module_->DoError(e);
      },
      this);
}

void TzebOECustomControl::DefineProperties(vcl::TFiler& filer) {
  vcl::TCollectionItem::DefineProperties(filer);
  // The caption is streamed here as a wide string, and the property of the same name is marked as
  // not stored so that it is not written twice. Loading sets the field directly, bypassing
  // SetCaption and the host.
  filer.DefineProperty(
      "Caption", [this](vcl::TReader& reader) { caption_ = reader.ReadWideString(); },
      [this](vcl::TWriter& writer) { writer.WriteWideString(caption_); }, true);
}

void TzebOECustomControl::DescribeClass(vcl::TClassBuilder<TzebOECustomControl>& c) {
  using C = TzebOECustomControl;
  c.Property("BeginGroup", &C::BeginGroup, &C::SetBeginGroup).Default(false);
  c.Property("Caption", &C::Caption, &C::SetCaption).Stored(false);
  // The getter needs the const_cast because Checked refreshes its field from the host, so even
  // streaming or inspecting the property can reach the host.
  c.Property(
       "Checked", [](const C& control) { return const_cast<C&>(control).Checked(); }, &C::SetChecked)
      .Default(false);
  c.Property("ControlTag", &C::ControlTag, &C::SetControlTag);
  c.Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
  c.Property("Tag", &C::tag_).Default(0);
  c.Property("Visible", &C::Visible, &C::SetVisible).Default(true);
  c.Property("OnClick", &C::onClick_);
}

// --- Collections ----------------------------------------------------------------------------------------

TzebOECustomControl* TzebOECustomControlCollection::Items(int index) const {
  return static_cast<TzebOECustomControl*>(vcl::TOwnedCollection::Items(index));
}

// Searches depth first: an item is tested before its sub-items, and those before the next sibling.
// With items 1 and 2, where 1 holds 5, the order is 1, 5, 2. The first match wins, and null means
// no match.
TzebOECustomControl* TzebOECustomControlCollection::FindByID(int32_t id) const {
  for (int i = 0; i < Count(); ++i) {
    TzebOECustomControl* item = Items(i);
    if (item->ControlID() == id) return item;
    if (TzebOECustomControlCollection* sub = item->SubControls())
      if (TzebOECustomControl* found = sub->FindByID(id)) return found;
  }
  return nullptr;
}

// The column numbers here must stay in step with GetItemAttr, which fills the cells under these
// headings.
std::u16string TzebOECustomControlCollection::GetAttr(int column) const {
  switch (column) {
    case 0:
      return u"Name";
    case 1:
      return u"Type";
    case 2:
      return u"Caption";
    default:
      return {};
  }
}

std::u16string TzebOECustomControlCollection::GetItemAttr(int column, int itemIndex) const {
  switch (column) {
    case 0:
      // The number shown is the zero-based index, so the first item's text starts with "0 - ".
      return qp::com::AnsiToWide(vcl::Format("%d - ", itemIndex) + Items(itemIndex)->DisplayName());
    case 1:
      return StyleName(*Items(itemIndex));
    case 2:
      return Items(itemIndex)->Caption();
    default:
      return {};
  }
}

TzebOEMenuItem* TzebOEMenuItemCollection::Items(int index) const {
  return static_cast<TzebOEMenuItem*>(TzebOECustomControlCollection::Items(index));
}
TzebOEMenuItem* TzebOEMenuItemCollection::Add() {
  return static_cast<TzebOEMenuItem*>(TzebOECustomControlCollection::Add());
}
std::u16string TzebOEMenuItemCollection::StyleName(const TzebOECustomControl& item) const {
  static constexpr const char16_t* kNames[] = {u"Button", u"CheckedButton"};
  // The style value indexes the table without a range check, so the names must follow the order of
  // the style enumeration, and a new style needs a new entry.
  return kNames[static_cast<const TzebOEMenuItem&>(item).Style()];
}

TzebOEToolbarButton* TzebOEToolbarButtonCollection::Items(int index) const {
  return static_cast<TzebOEToolbarButton*>(TzebOECustomControlCollection::Items(index));
}
TzebOEToolbarButton* TzebOEToolbarButtonCollection::Add() {
  return static_cast<TzebOEToolbarButton*>(TzebOECustomControlCollection::Add());
}
std::u16string TzebOEToolbarButtonCollection::StyleName(const TzebOECustomControl& item) const {
  static constexpr const char16_t* kNames[] = {u"Button", u"CheckedButton", u"ButtonPopup",
                                               u"SplitButtonPopup"};
  // Toolbar buttons have two popup styles more than menu items, hence a table of their own,
  // indexed the same way.
  return kNames[static_cast<const TzebOEToolbarButton&>(item).Style()];
}

}  // namespace zeb
