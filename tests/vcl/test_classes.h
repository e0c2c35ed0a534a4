// Classes published for the stored-form tests: a module, a bar component with a collection of items
// (nested), an owned sub-object, an image list reference, a bitmap, enumerations and sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vcl/DataModule.h>
#include <vcl/Graphics.h>
#include <vcl/ImgList.h>
#include <vcl/Streaming.h>

namespace vcltest {

// The style decides whether TTestItem::SetChecked takes a value: outside loading, tsChecked is the
// one style that lets it through.
VCL_ENUM(TTestStyle, tsPlain, tsChecked, tsPopup);
VCL_ENUM(TTestKind, tkRead, tkCompose);
using TTestKinds = vcl::TSet<TTestKind>;

class TTestFont : public vcl::TPersistent {
  VCL_CLASS(TTestFont, vcl::TPersistent)
 public:
  // Must stay equal to the Default(-11) given in DescribeClass. A value equal to its default is
  // left out of the stored form, so a reader gets it back from this initializer alone.
  int height = -11;
  std::string name;
  std::vector<std::string> lines;
  void DefineProperties(vcl::TFiler& filer) override {
    // Lines is no published property, so it travels through this pair of callbacks. The last
    // argument says whether there is anything to write: an empty list leaves no trace in the
    // stored form.
    filer.DefineProperty(
        "Lines", [this](vcl::TReader& r) { lines = r.ReadStringList(); },
        [this](vcl::TWriter& w) { w.WriteStringList(lines); }, !lines.empty());
  }
  static void DescribeClass(vcl::TClassBuilder<TTestFont>& c) {
    c.Property("Height", &TTestFont::height).Default(-11);
    c.Property("Name", &TTestFont::name);
  }
};

class TTestItem : public vcl::TCollectionItem {
  VCL_CLASS(TTestItem, vcl::TCollectionItem)
 public:
  // The nested collection makes items of this same class and has this item as its owner, so items
  // can nest to any depth. It starts empty; adding an item here would construct another item,
  // which would add one too, without end.
  explicit TTestItem(vcl::TCollection* collection)
      : TCollectionItem(collection), controls(std::make_unique<vcl::TOwnedCollection>(StaticClass(), this)) {
    // Works because the base constructor has already been given the collection, so Index() can
    // answer. The index counts from 0, so the first item is captioned TestItem1. The text is set
    // once here and does not follow later moves.
    caption = "TestItem" + std::to_string(Index() + 1);
  }

  bool Checked() const { return checked_; }
  // Only a checkable item takes the value, except while its component loads its form.
  void SetChecked(bool v) {
    // Null when no component stands above the collection; the item then counts as not loading and
    // the style alone decides.
    vcl::TComponent* owner = vcl::OwningComponent(this);
    const bool loading = owner && owner->ComponentState().Contains(vcl::csLoading);
    // Checked is published ahead of Style, so a stored form in that order delivers Checked = True
    // while style is still tsPlain. Without the loading exception that value would be dropped.
    // Outside loading, a plain or popup item ignores false as well as true.
    if (loading || style == tsChecked) checked_ = v;
  }
  vcl::TOwnedCollection* Controls() const { return controls.get(); }

  static void DescribeClass(vcl::TClassBuilder<TTestItem>& c) {
    c.Property("BeginGroup", &TTestItem::beginGroup).Default(false);
    // Not stored as a property because DefineProperties writes a value under the same name;
    // storing both would put Caption in the form twice.
    c.Property("Caption", &TTestItem::caption).Stored(false);
    // Goes through the setter, so a value read from a form meets the loading rule in SetChecked.
    c.Property("Checked", &TTestItem::Checked, &TTestItem::SetChecked).Default(false);
    c.Property("ControlTag", &TTestItem::controlTag);
    c.Property("Enabled", &TTestItem::enabled).Default(true);
    c.Property("Tag", &TTestItem::tag).Default(0);
    c.Property("OnClick", &TTestItem::onClick);
    // There is a getter and no setter: the item keeps its one collection, and a reader can fill it
    // but not replace it.
    c.Property("Controls", &TTestItem::Controls);
    c.Property("Style", &TTestItem::style).Default(tsPlain);
    c.Property("WideText", &TTestItem::wideText);
  }
  void DefineProperties(vcl::TFiler& filer) override {
    // The final true writes the caption in every case, even when it is empty or still the text
    // made by the constructor.
    filer.DefineProperty(
        "Caption", [this](vcl::TReader& r) { caption = r.ReadString(); },
        [this](vcl::TWriter& w) { w.WriteString(caption); }, true);
  }

  bool beginGroup = false;
  std::string caption;
  std::string controlTag;
  bool enabled = true;
  int tag = 0;
  vcl::TNotifyEvent onClick;
  std::unique_ptr<vcl::TOwnedCollection> controls;
  TTestStyle style = tsPlain;
  std::u16string wideText;

 private:
  bool checked_ = false;
};

class TTestBar : public vcl::TComponent {
  VCL_CLASS(TTestBar, vcl::TComponent)
 public:
  explicit TTestBar(vcl::TComponent* owner)
      : TComponent(owner), controls(std::make_unique<vcl::TOwnedCollection>(TTestItem::StaticClass(), this)) {
    // Two items, TestItem1 and TestItem2, exist before any stored form is read, so a reader meets
    // a collection that already has content.
    controls->Add();
    controls->Add();
    // Taken inside the constructor, since the state can change afterwards. It tells a test whether
    // csLoading was already set while the bar was being built.
    loadingAtConstruction = ComponentState().Contains(vcl::csLoading);
  }
  static void DescribeClass(vcl::TClassBuilder<TTestBar>& c) {
    c.Property("Color", &TTestBar::color).Default(0x20000000);
    c.Property("Controls", &TTestBar::controls);
    c.Property("Count", &TTestBar::count).Default(0);
    c.Property("Font", &TTestBar::font);
    c.Property("Glyph", &TTestBar::glyph);
    c.Property("Images", &TTestBar::images);
    // The default is the full set, the same as the member's initializer. An empty set therefore
    // differs from the default and has to be written.
    c.Property("Kinds", &TTestBar::kinds).Default(TTestKinds{tkRead, tkCompose});
    c.Property("OnChange", &TTestBar::onChange);
    // Whether the title is stored is asked of the bar at hand: the text "(hidden)" is held back,
    // other titles are not stopped by this test.
    c.Property("Title", &TTestBar::title).Stored([](const TTestBar& bar) { return bar.title != "(hidden)"; });
    c.Property("Visible", &TTestBar::visible).Default(true);
    c.Property("WideTitle", &TTestBar::wideTitle);
  }

  uint32_t color = 0x20000000;
  std::unique_ptr<vcl::TOwnedCollection> controls;
  int count = 0;
  std::unique_ptr<TTestFont> font = std::make_unique<TTestFont>();
  std::unique_ptr<vcl::TBitmap> glyph = std::make_unique<vcl::TBitmap>();
  // A reference to a component owned elsewhere, unlike the font, glyph and collection beside it.
  // The bar never deletes it; Notification clears it when the list goes away.
  vcl::TImageList* images = nullptr;
  TTestKinds kinds{tkRead, tkCompose};
  vcl::TMethodPtr<void(vcl::TObject*, bool&)> onChange;
  std::string title;
  bool visible = true;
  std::u16string wideTitle;
  bool loadingAtConstruction = false;
  int loadedCalls = 0;

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
    TComponent::Notification(component, operation);
    // Without this the pointer would dangle once the image list is destroyed. The comparison keeps
    // the removal of some other component from clearing it.
    if (operation == vcl::opRemove && component == images) images = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    // Counts the calls rather than setting a flag, so a test can tell a second call from the
    // first.
    ++loadedCalls;
  }
};

class TTestModule : public vcl::TDataModule {
  VCL_CLASS(TTestModule, vcl::TDataModule)
 public:
  explicit TTestModule(vcl::TComponent* owner) : TDataModule(owner) {}
  static void DescribeClass(vcl::TClassBuilder<TTestModule>& c) {
    c.Property("AddinName", &TTestModule::addinName);
    c.Property("RegisterForAllUsers", &TTestModule::registerForAllUsers).Default(false);
    // Methods are published by name so that an event in a stored form, which holds just the name,
    // can be bound to them.
    c.Method("ModuleCreate", &TTestModule::ModuleCreate);
    c.Method("ItemClick", &TTestModule::ItemClick);
    c.Method("BarChange", &TTestModule::BarChange);
    // Publishing the field lets the reader put the component named Bar1 into the pointer. It stays
    // null if the form has no such component.
    c.Field("Bar1", &TTestModule::Bar1);
  }
  void ModuleCreate(vcl::TObject* sender) {
    created.push_back(sender);
    // Keeps what Bar1 was when the handler ran. A null here with Bar1 set later would show that
    // the event came before the field was filled.
    barAtCreate = Bar1;
  }
  void ItemClick(vcl::TObject* sender) { clicks.push_back(sender); }
  // Writes through the reference, so whoever raises the event can see that this handler ran.
  void BarChange(vcl::TObject*, bool& cancel) { cancel = true; }

  std::string addinName;
  bool registerForAllUsers = false;
  TTestBar* Bar1 = nullptr;
  TTestBar* barAtCreate = nullptr;
  std::vector<vcl::TObject*> created;
  std::vector<vcl::TObject*> clicks;
};

inline void RegisterTestClasses() {
  // These are classes a reader has to create by name. TTestItem is not among them because its
  // collection is given the class directly.
  vcl::RegisterClasses<TTestBar, vcl::TImageList, vcl::TComponent>();
}

}  // namespace vcltest
