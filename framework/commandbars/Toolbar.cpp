// Toolbar components: owner and naming rules, per-window copies, building into a host toolbar, property
// writes to the live toolbar, and the lists that own toolbars per scope.
#include <algorithm>

#include "qp/com/strings.h"
#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Ownership.h"
#include "zeb/Toolbars.h"

namespace zeb {

using oeapi::IOEButton;
using qp::com::ComPtr;

// Builds the host's bit mask: both types give kMsgWndRead | kMsgWndCompose, an empty set gives 0.
int32_t WindowTypes(TzebOEInspectorBarTypes types) noexcept {
  return (types.Contains(ibtMailRead) ? oeapi::kMsgWndRead : 0) |
         (types.Contains(ibtMailCompose) ? oeapi::kMsgWndCompose : 0);
}

TzebOECustomToolbar::TzebOECustomToolbar(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      controls_(std::make_unique<TzebOEToolbarButtonCollection>(this)) {}

TzebOECustomToolbar::TzebOECustomToolbar(CopyTag)
    : vcl::TComponent(nullptr), controls_(std::make_unique<TzebOEToolbarButtonCollection>(this)) {
  // Must be set before AfterConstruction runs, which would otherwise demand a module owner that a
  // copy does not have.
  windowCopy_ = true;
}

void TzebOECustomToolbar::AfterConstruction() {
  inherited::AfterConstruction();
  // A message window's copy has no owner; a design-time bar belongs on an add-in module.
  if (!windowCopy_) module_ = &RequireModuleOwner(*this);
}

TzebOECustomToolbar::~TzebOECustomToolbar() {
  // Leaving the list first keeps it from holding a dangling pointer, whether the list or the
  // component owner frees the toolbar.
  if (ownerList_) {
    ownerList_->Remove(this);
    ownerList_ = nullptr;
  }
  hostToolbar_ = nullptr;
  module_ = nullptr;
  oeApplication_ = nullptr;
  // Reset by hand so that the buttons are destroyed while the toolbar's other members still exist.
  controls_.reset();
}

// Gives a new toolbar a name at design time, unless it has one or has no owner. Only components of
// exactly this class are counted, and the class name loses its leading T: a count of 2 for
// TzebOEExplorerToolbar gives "zebOEExplorerToolbar2".
void TzebOECustomToolbar::NameByDesigner(const vcl::TClassInfo& cls) {
  if (!ComponentState().Contains(vcl::csDesigning) || !toolbarName_.empty() || !Owner()) return;
  int count = 0;
  for (int i = 0; i < Owner()->ComponentCount(); ++i)
    if (Owner()->Components(i) && &Owner()->Components(i)->ClassType() == &cls) ++count;
  toolbarName_ = qp::com::AnsiToWide(cls.Name().substr(1) + vcl::IntToStr(count));
}

bool TzebOECustomToolbar::IsStandard() const {
  // The comparison ignores case. The length is tested on the wide name, so a name whose ANSI form
  // merely reads as "standard" does not pass unless it also has 8 UTF-16 units.
  return vcl::SameText(qp::com::WideToAnsi(toolbarName_), "standard") && toolbarName_.size() == 8;
}

void TzebOECustomToolbar::SetEnabled(bool value) {
  // The value overwrites the Enabled setting of each top-level button; Build sends no enabled
  // state for the toolbar itself, as the buttons carry it.
  for (int i = 0; i < controls_->Count(); ++i) controls_->Items(i)->SetEnabled(value);
  enabled_ = value;
}

void TzebOECustomToolbar::SetVisible(bool value) {
  // Lets a window's copy bind to its live toolbar first. While there is no host toolbar the value
  // is just stored, and Build sends it.
  ConnectMsgWnd();
  if (hostToolbar_) hostToolbar_->SetVisible(value ? 1 : 0);
  visible_ = value;
}

void TzebOECustomToolbar::SetImages(vcl::TImageList* value) {
  // A plain reference: the toolbar does not own the list and relies on Notification to learn that
  // it is gone.
  images_ = value;
  // An image list of another owner tells this toolbar when it goes.
  if (value) value->FreeNotification(this);
}

void TzebOECustomToolbar::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TComponent::Notification(component, operation);
  // The comparison matters because a list that was replaced earlier can still send its notice; it
  // must not clear the current one.
  if (operation == vcl::opRemove && component == images_) images_ = nullptr;
}

namespace {

bool HasDropDown(const TzebOEToolbarButton& button) {
  // Both conditions count: sub-buttons under another style are ignored, and a popup style without
  // sub-buttons has nothing to build.
  return button.Controls()->Count() > 0 &&
         (button.Style() == bsButtonPopup || button.Style() == bsSplitButtonPopup);
}

// The two overloads let AddButtons serve a toolbar and a parent button with the same code. The
// result is null when the host makes no button.
ComPtr<IOEButton> NewButton(oeapi::IOEToolbar* toolbar, const std::u16string& caption) {
  ComPtr<IOEButton> button;
  toolbar->CreateButton(qp::com::ToBstr(caption).get(), 0, 0, button.put());
  return button;
}

ComPtr<IOEButton> NewButton(IOEButton* parent, const std::u16string& caption) {
  ComPtr<IOEButton> button;
  parent->CreateSubButton(qp::com::ToBstr(caption).get(), 0, 0, button.put());
  return button;
}

}  // namespace

// Each button after its separator, then its drop-down (sub-buttons of other styles never reach the host).
template <class Host>
void TzebOECustomToolbar::AddButtons(Host* host, TzebOEToolbarButtonCollection* buttons) {
  for (int i = 0; i < buttons->Count(); ++i) {
    TzebOEToolbarButton* button = buttons->Items(i);
    // Module and application are handed down before the button is connected, since DoMsgWndClick
    // needs the application to find the window.
    button->SetModule(module_);
    button->SetOEApplication(oeApplication_);
    // Comes before NewButton so that the separator precedes its button, and before ConnectButton,
    // which reads the separator's ID.
    button->PlaceSeparator(host);
    const ComPtr<IOEButton> made = NewButton(host, button->Caption());
    button->ConnectButton(made.get());
    // Recursion goes down one level per drop-down and skips the sub-buttons when the host made no
    // parent for them.
    if (made && HasDropDown(*button)) AddButtons(made.get(), button->Controls());
  }
}

void TzebOECustomToolbar::Build(oeapi::IOEToolbar* T) {
  if (!T) return;
  // The caller passes a bare pointer, so the toolbar takes a reference of its own for later
  // property writes.
  hostToolbar_ = ComPtr<oeapi::IOEToolbar>::copy_from(T);
  LONG id = 0;
  T->GetID(&id);
  // CreateCopy passes this ID on, and a window's copy uses it to ask its window for the matching
  // toolbar instance.
  toolbarId_ = id;
  // Indexed directly by buttonImageSize_, so its values must stay within 0 to 2 and in this order;
  // 1 gives 24 by 24.
  static constexpr LONG kSizes[] = {16, 24, 32};
  LONG ignored = 0;
  T->SetButtonSize(kSizes[buttonImageSize_], kSizes[buttonImageSize_], &ignored);
  T->SetStyleFlag(1);
  T->SetTextBelow(textPosition_ == tpBottom ? 1 : 0);
  AddButtons(T, controls_.get());
  // Sent last, once the buttons are in place.
  T->SetVisible(visible_ ? 1 : 0);
}

void TzebOECustomToolbar::BuildPopup(IOEButton* B, TzebOEToolbarButtonCollection* Buttons) {
  if (B && Buttons) AddButtons(B, Buttons);
}

void TzebOECustomToolbar::DescribeClass(vcl::TClassBuilder<TzebOECustomToolbar>& c) {
  using C = TzebOECustomToolbar;
  // Size, text position and name are written straight to their fields and do not reach a live
  // toolbar; Enabled, Images and Visible go through their setters.
  c.Property("ButtonImageSize", &C::buttonImageSize_).Default(bsNormal);
  c.Property("Controls", &C::controls_);
  c.Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
  c.Property("Images", &C::Images, &C::SetImages);
  c.Property("TextPosition", &C::textPosition_).Default(tpBottom);
  c.Property("ToolbarName", &C::toolbarName_);
  c.Property("Visible", &C::Visible, &C::SetVisible).Default(true);
}

TzebOEExplorerToolbar::TzebOEExplorerToolbar(vcl::TComponent* owner)
    : TzebOECustomToolbar(owner) {
  NameByDesigner(StaticClass());
}

TzebOEInspectorToolbar::TzebOEInspectorToolbar(vcl::TComponent* owner)
    : TzebOECustomToolbar(owner) {
  NameByDesigner(StaticClass());
}

// Makes a toolbar without buttons; CreateWindowCopy adds those. Images is not copied, so a button
// with just an image index finds no picture and PutImage leaves the template's in place.
vcl::TOwned<TzebOEInspectorToolbar> TzebOEInspectorToolbar::CreateCopy(const TzebOEInspectorToolbar& source) {
  vcl::TOwned<TzebOEInspectorToolbar> copy(new TzebOEInspectorToolbar(CopyTag{}));
  // Called by hand because the object comes from a plain new.
  copy->AfterConstruction();
  copy->type_ = source.type_;
  copy->toolbarId_ = source.toolbarId_;
  copy->oeApplication_ = source.oeApplication_;
  copy->module_ = source.module_;
  copy->toolbarName_ = source.toolbarName_;
  // Fields are set directly, since the setters would also act on buttons or try to bind to a
  // window.
  copy->enabled_ = source.enabled_;
  copy->visible_ = source.visible_;
  copy->textPosition_ = source.textPosition_;
  copy->buttonImageSize_ = bsSmall;
  // Allows ConnectMsgWnd to bind this toolbar; without it the copy would never find its host
  // toolbar.
  copy->isWindowCopy_ = true;
  return copy;
}

vcl::TOwned<TzebOEInspectorToolbar> TzebOEInspectorToolbar::CreateWindowCopy(
    const TzebOEInspectorToolbar& source) {
  vcl::TOwned<TzebOEInspectorToolbar> copy = CreateCopy(source);
  for (int i = 0; i < source.Controls()->Count(); ++i)
    TzebOEToolbarButton::CreateCopy(copy->Controls(), *source.Controls()->Items(i));
  return copy;
}

void TzebOEInspectorToolbar::DescribeClass(vcl::TClassBuilder<TzebOEInspectorToolbar>& c) {
  c.Property("Type_", &TzebOEInspectorToolbar::type_)
      .Default(TzebOEInspectorBarTypes{ibtMailRead, ibtMailCompose});
}

// --- Lists ---------------------------------------------------------------------------------------------

TzebOECustomToolbars::~TzebOECustomToolbars() {
  while (!list_.empty()) list_.front()->Free();
  oeApplication_ = nullptr;
}

// Takes the toolbar over from any other list, and adding it twice has no further effect. The list
// frees what it still holds when it is destroyed.
TzebOECustomToolbar* TzebOECustomToolbars::Add(TzebOECustomToolbar* toolbar) {
  if (!toolbar) return nullptr;
  if (toolbar->ownerList_ && toolbar->ownerList_ != this) toolbar->ownerList_->Remove(toolbar);
  if (std::find(list_.begin(), list_.end(), toolbar) == list_.end()) list_.push_back(toolbar);
  toolbar->ownerList_ = this;
  return toolbar;
}

TzebOECustomToolbar* TzebOECustomToolbars::Items(int index) const {
  // Indexes run from 0 to Count() - 1; anything else raises a list index error.
  if (index < 0 || index >= Count()) vcl::ListIndexError(index);
  return list_[static_cast<size_t>(index)];
}

TzebOECustomToolbar* TzebOECustomToolbars::FindByName(const std::u16string& name) const {
  // The match is exact, case included, and the first of several equal names wins. DoMsgWndClick
  // finds a window's copy this way, so copies must keep the template's name.
  for (TzebOECustomToolbar* toolbar : list_)
    if (toolbar->ToolbarName() == name) return toolbar;
  return nullptr;
}

void TzebOECustomToolbars::Remove(TzebOECustomToolbar* toolbar) noexcept {
  // Drops the entry without freeing the toolbar. The toolbar's destructor calls this, which is
  // what shortens the list, and so ends the loop, when the list's destructor frees the front entry
  // again and again.
  list_.erase(std::remove(list_.begin(), list_.end(), toolbar), list_.end());
  toolbar->ownerList_ = nullptr;
}

}  // namespace zeb
