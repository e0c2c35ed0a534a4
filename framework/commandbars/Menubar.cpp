// Menu bar components: owner and one-instance rules, the standard entries, the caption table, and placing
// items into the host's top-level menus and sub-menus.
#include "qp/com/strings.h"
#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Menubars.h"
#include "zeb/Ownership.h"

namespace zeb {

using oeapi::IOEMenuItem;
using qp::com::ComPtr;

namespace {

struct MenuRow {
  const char* caption;
  int32_t main, read, compose;  // -1: the window has no such menu
};
constexpr MenuRow kMenuRows[] = {
    {"file", 0, 0, 0},    {"edit", 1, 1, 1},  {"view", 2, 2, 2},    {"insert", 0, -1, 3},
    {"format", 0, -1, 4}, {"tools", 3, 3, 5}, {"message", 4, 4, 6}, {"help", 5, 5, 7},
};
constexpr MenuRow kOtherCaption = {"", 0, -1, 0};

int32_t Column(const MenuRow& row, TzebOEMenuWindow window) {
  switch (window) {
    case TzebOEMenuWindow::Main:
      return row.main;
    case TzebOEMenuWindow::Read:
      return row.read;
    case TzebOEMenuWindow::Compose:
      return row.compose;
  }
  return -1;
}

// The one main-window menu bar of a module: a second is refused before anything is made.
vcl::TComponent* RequireFirstExplorerMenubar(vcl::TComponent* owner) {
  if (!owner) return owner;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (owner->Components(i) && owner->Components(i)->InheritsFrom(TzebOEExplorerMenubar::StaticClass()))
      throw vcl::EOleSysError(vcl::Format("There can be only one instance of %s in the %s!",
                                          TzebOEExplorerMenubar::StaticClass().Name(), "module"),
                              kSecondInstanceError, 0);
  return owner;
}

}  // namespace

int32_t HostMenuIndex(const std::u16string& caption, TzebOEMenuWindow window) {
  // Non-ASCII letters are kept as they are: such a caption is in no row.
  std::string lower;
  for (char16_t c : caption) lower += c < 0x80 ? static_cast<char>(c) : '\x7F';
  lower = vcl::LowerCase(lower);
  for (const MenuRow& row : kMenuRows)
    if (lower == row.caption) return Column(row, window);
  return Column(kOtherCaption, window);
}

TzebOECustomMenubar::TzebOECustomMenubar(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      controls_(std::make_unique<TzebOEMenuItemCollection>(this)) {}

TzebOECustomMenubar::TzebOECustomMenubar(WindowTag)
    : vcl::TComponent(nullptr), controls_(std::make_unique<TzebOEMenuItemCollection>(this)) {
  windowCopy_ = true;
}

void TzebOECustomMenubar::AfterConstruction() {
  inherited::AfterConstruction();
  // A message window's copy has no owner; a design-time bar belongs on an add-in module.
  if (!windowCopy_) module_ = &RequireModuleOwner(*this);
}

TzebOECustomMenubar::~TzebOECustomMenubar() {
  module_ = nullptr;
  oeApplication_ = nullptr;
  controls_.reset();
}

void TzebOECustomMenubar::AddEntries(std::initializer_list<const char16_t*> captions) {
  for (const char16_t* caption : captions) controls_->Add()->SetCaption(caption);
}

namespace {

// Under a top-level menu: at Before, just below its separator when it begins a group, else just above the
// hidden one; at the end for Before 0 or less.
ComPtr<IOEMenuItem> NewItem(oeapi::HostMenu* menu, const TzebOEMenuItem& item) {
  const qp::com::UniqueBstr caption = qp::com::ToBstr(item.Caption());
  ComPtr<IOEMenuItem> made;
  if (item.Before() <= 0)
    menu->AddItem(caption.get(), made.put());
  else
    menu->InsertItem(caption.get(), item.BeginGroup() ? item.Before() : item.Before() - 1, made.put());
  return made;
}

// Under a parent item: at the end (Before is not used there).
ComPtr<IOEMenuItem> NewItem(IOEMenuItem* parent, const TzebOEMenuItem& item) {
  ComPtr<IOEMenuItem> made;
  parent->CreateSubItem(qp::com::ToBstr(item.Caption()).get(), made.put());
  return made;
}

}  // namespace

template <class Host>
void TzebOECustomMenubar::AddItems(Host* host, TzebOEMenuItemCollection* items) {
  for (int i = 0; i < items->Count(); ++i) {
    TzebOEMenuItem* item = items->Items(i);
    item->SetOEApplication(oeApplication_);
    item->SetModule(module_);
    item->PlaceSeparator(host);
    const ComPtr<IOEMenuItem> made = NewItem(host, *item);
    item->ConnectItem(made.get());
    if (made && item->Controls()->Count() > 0) AddItems(made.get(), item->Controls());
  }
}

void TzebOECustomMenubar::BuildMenu(oeapi::HostMenu* M, TzebOEMenuItemCollection* Items) {
  if (M && Items) AddItems(M, Items);
}

void TzebOECustomMenubar::BuildSubMenu(IOEMenuItem* P, TzebOEMenuItemCollection* Items) {
  if (P && Items) AddItems(P, Items);
}

void TzebOECustomMenubar::DescribeClass(vcl::TClassBuilder<TzebOECustomMenubar>& c) {
  c.Property("Controls", &TzebOECustomMenubar::controls_);
}

TzebOEExplorerMenubar::TzebOEExplorerMenubar(vcl::TComponent* owner)
    : TzebOECustomMenubar(RequireFirstExplorerMenubar(owner)) {
  AddEntries({u"File", u"Edit", u"View", u"Tools", u"Message", u"Help"});
}

namespace {
constexpr std::initializer_list<const char16_t*> kWindowEntries = {u"File",   u"Edit",  u"View",    u"Insert",
                                                                   u"Format", u"Tools", u"Message", u"Help"};
}

TzebOEInspectorMenubar::TzebOEInspectorMenubar(vcl::TComponent* owner)
    : TzebOECustomMenubar(owner) {
  AddEntries(kWindowEntries);
}

TzebOEInspectorMenubar::TzebOEInspectorMenubar(WindowTag tag) : TzebOECustomMenubar(tag), type_() {
  AddEntries(kWindowEntries);
}

vcl::TOwned<TzebOEInspectorMenubar> TzebOEInspectorMenubar::CreateForWindow(TzebOEApplication* application) {
  vcl::TOwned<TzebOEInspectorMenubar> menubar(new TzebOEInspectorMenubar(WindowTag{}));
  menubar->AfterConstruction();
  menubar->SetOEApplication(application);
  menubar->SetModule(application ? application->Module() : nullptr);
  return menubar;
}

void TzebOEInspectorMenubar::DescribeClass(vcl::TClassBuilder<TzebOEInspectorMenubar>& c) {
  c.Property("Type_", &TzebOEInspectorMenubar::type_)
      .Default(TzebOEInspectorBarTypes{ibtMailRead, ibtMailCompose});
}

}  // namespace zeb
