// TzebOEMenuItem: its separator and host items (two pairs when it serves both message-window kinds), the
// put operations on the active pair, and per-window copies.
#include "qp/com/strings.h"
#include "vcl/TypInfo.h"
#include "zeb/Controls.h"

namespace zeb {

using oeapi::IOEMenuItem;
using qp::com::ComPtr;

TzebOEMenuItem::TzebOEMenuItem(vcl::TCollection* collection)
    : TzebOECustomControl(RequireItemClass(collection, StaticClass())),
      controls_(std::make_unique<TzebOEMenuItemCollection>(this)) {
  SetDefaultCaption(StaticClass());
}

TzebOEMenuItem::~TzebOEMenuItem() = default;

// Copies settings and, by recursion, the whole sub-item tree. ConnectMsgWnd later finds the copy's
// host item by its control ID.
TzebOEMenuItem* TzebOEMenuItem::CreateCopy(TzebOEMenuItemCollection* collection,
                                           const TzebOEMenuItem& source) {
  TzebOEMenuItem* copy = collection->Add();
  copy->CopyFrom(source);
  copy->before_ = source.before_;
  copy->style_ = source.style_;
  for (int i = 0; i < source.controls_->Count(); ++i)
    CreateCopy(copy->controls_.get(), *source.controls_->Items(i));
  return copy;
}

TzebOECustomControlCollection* TzebOEMenuItem::SubControls() const {
  return controls_.get();
}

// Once a second host item is connected, the put operations reach that one and no longer the first.
oeapi::TOEMenuItem* TzebOEMenuItem::ActiveItem() const noexcept {
  return hostItem2_ ? hostItem2_.get() : hostItem_.get();
}

// Chosen by hostItem2_ rather than by the separators, so item and separator come from the same
// pair; the result can be null.
IOEMenuItem* TzebOEMenuItem::ActiveSeparator() const noexcept {
  return hostItem2_ ? hostSeparator2_.get() : hostSeparator_.get();
}

void TzebOEMenuItem::KeepSeparator(ComPtr<IOEMenuItem> separator) {
  if (!hostSeparator_)
    hostSeparator_ = std::move(separator);
  else
    hostSeparator2_ = std::move(separator);
}

void TzebOEMenuItem::PlaceSeparator(oeapi::HostMenu* menu) {
  if (!menu) return;
  ComPtr<IOEMenuItem> separator;
  // Before counts from 1. With Before 3 the separator goes in at index 2; the menu bar's NewItem
  // then uses index 3 for an item that begins a group, or index 2 otherwise, which pushes the
  // separator below the item.
  if (before_ > 0)
    menu->InsertSeparator(before_ - 1, separator.put());
  else
    menu->AddSeparator(separator.put());
  KeepSeparator(std::move(separator));
}

void TzebOEMenuItem::PlaceSeparator(IOEMenuItem* parent) {
  if (!parent) return;
  ComPtr<IOEMenuItem> separator;
  parent->CreateSubSeparator(separator.put());
  KeepSeparator(std::move(separator));
}

// Call after PlaceSeparator for the same host, because the separator kept there is given its ID
// and visibility here.
void TzebOEMenuItem::ConnectItem(IOEMenuItem* item) {
  if (!item) return;
  auto wrapper = vcl::Create<oeapi::TOEMenuItem>(nullptr);
  wrapper->ConnectTo(item);
  oeapi::TOEMenuItem* w = wrapper.get();
  // Read before the move below fills hostItem_; it decides which pair and which IDs the rest of
  // the method uses.
  const bool first = !hostItem_;
  (first ? hostItem_ : hostItem2_) = std::move(wrapper);
  LONG id = -1;
  w->GetID(id);
  if (first)
    SetControlID(id);
  else
    SetControlID2(id);
  // The separator's ID is stored so that ConnectMsgWnd can ask a message window for its own
  // instance.
  if (IOEMenuItem* separator = first ? hostSeparator_.get() : hostSeparator2_.get()) {
    LONG separatorId = -1;
    separator->GetID(&separatorId);
    if (first)
      SetSeparatorID(separatorId);
    else
      SetSeparatorID2(separatorId);
    // The separator exists even when no group begins; BeginGroup merely shows or hides it.
    separator->SetVisible(BeginGroup() && Visible() ? 1 : 0);
  }
  if (style_ == misCheckedButton) {
    w->SetCheckable(1);
    w->SetChecked(CheckedValue() ? 1 : 0);
  }
  w->SetEnabled(Enabled() ? 1 : 0);
  w->SetVisible(Visible() ? 1 : 0);
  // DoClick handles the ordinary click, while DoMsgWndClick looks up the message window's copy and
  // clicks that instead.
  w->SetOnClick(vcl::TNotifyEvent(this, &TzebOEMenuItem::DoClick));
  w->SetOnMsgWndClick(oeapi::TOEMenuItemOnMsgWndClick(this, &TzebOEMenuItem::DoMsgWndClick));
}

void TzebOEMenuItem::Delete() {
  if (hostItem2_) {
    if (hostSeparator2_) hostSeparator2_->Destroy();
    hostItem2_->Destroy();
  } else if (hostItem_) {
    if (hostSeparator_) hostSeparator_->Destroy();
    hostItem_->Destroy();
  }
  // Free destroys this object, so it must stay last, and callers must drop their pointer.
  Free();
}

// Without a host item the caller's value is left as it was.
void TzebOEMenuItem::FetchChecked(bool& value) {
  if (oeapi::TOEMenuItem* item = ActiveItem()) {
    LONG checked = 0;
    item->GetChecked(checked);
    value = checked == 1;
  }
}

void TzebOEMenuItem::PutBeginGroup(bool value) {
  if (IOEMenuItem* separator = hostSeparator2_ ? hostSeparator2_.get() : hostSeparator_.get())
    separator->SetVisible(value ? 1 : 0);
}

void TzebOEMenuItem::PutCaption(const std::u16string& value) {
  if (oeapi::TOEMenuItem* item = ActiveItem()) item->SetCaption(value);
}

void TzebOEMenuItem::PutChecked(bool value) {
  if (oeapi::TOEMenuItem* item = ActiveItem()) item->SetChecked(value ? 1 : 0);
}

void TzebOEMenuItem::PutEnabled(bool value) {
  oeapi::TOEMenuItem* item = ActiveItem();
  if (!item) return;
  item->SetEnabled(value ? 1 : 0);
  if (IOEMenuItem* separator = ActiveSeparator()) separator->SetEnabled(value ? 1 : 0);
}

void TzebOEMenuItem::PutVisible(bool value) {
  oeapi::TOEMenuItem* item = ActiveItem();
  if (!item) return;
  item->SetVisible(value ? 1 : 0);
  // Hiding the item hides its separator too; showing it brings the separator back only if
  // BeginGroup is set.
  if (IOEMenuItem* separator = ActiveSeparator()) separator->SetVisible(value && BeginGroup() ? 1 : 0);
}

void TzebOEMenuItem::DescribeClass(vcl::TClassBuilder<TzebOEMenuItem>& c) {
  // The default of -1 takes the append branch in PlaceSeparator.
  c.Property("Before", &TzebOEMenuItem::before_).Default(-1);
  c.Property("Controls", &TzebOEMenuItem::controls_);
  c.Property("Style", &TzebOEMenuItem::style_).Default(misButton);
}

}  // namespace zeb
