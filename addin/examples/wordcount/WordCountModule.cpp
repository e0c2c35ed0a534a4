// TWordCountModule: the Word Count example add-in. "Tools/Word count", a "Word count" button on a toolbar
// of its own, and Ctrl+Shift+W tell how many words the first selected message's body has; the menu item
// and the button are enabled only while a message is selected. The module comes from its stored form
// (TWordCountModule.dfm); the library's class factory is added when the library is loaded.
#include <winapi.h>

#include "QuillpostWordCount_TLB.h"
#include "WordCount.h"
#include "qp/com/strings.h"
#include "quillpost/zebOEAddin.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComObj.h"
#include "vcl/ComServ.h"
#include "vcl/ImgList.h"
#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/EventsComponent.h"
#include "zeb/Explorer.h"
#include "zeb/MailItem.h"
#include "zeb/Menubars.h"
#include "zeb/Selection.h"
#include "zeb/Toolbars.h"

namespace wordcount {

class TWordCountModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TWordCountModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TWordCountModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}

  // What the stored form refers to by name: its components (set as the form is read) and its handlers.
  static void DescribeClass(vcl::TClassBuilder<TWordCountModule>& c) {
    using M = TWordCountModule;
    c.Field("Images", &M::images_);
    c.Field("Menubar", &M::menubar_);
    c.Field("Toolbar", &M::toolbar_);
    c.Method("ModuleCreate", &M::ModuleCreate);
    c.Method("StartupComplete", &M::StartupComplete);
    c.Method("SelectionChange", &M::SelectionChange);
    c.Method("CountClick", &M::CountClick);
  }

  // The button's picture, image 0 of the toolbar's image list: a page with three lines of text.
  void ModuleCreate(vcl::TObject*) {
    vcl::TBitmap page;
    page.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool paper = x >= 2 && x <= 13 && y >= 1 && y <= 14;
        const bool edge = paper && (x == 2 || x == 13 || y == 1 || y == 14);
        const bool line = x >= 4 && x <= 11 && (y == 4 || y == 7 || y == 10);
        // Magenta, the colour of the corner pixel, is the transparent colour.
        page.SetPixel(x, y,
                      !paper ? RGB(255, 0, 255)
                      : edge ? RGB(96, 96, 96)
                      : line ? RGB(0, 0, 128)
                             : RGB(255, 255, 255));
      }
    images_->Add(page);
    SetOnKeyDown(zeb::TzebOEKeyDownEvent(this, &TWordCountModule::KeyDown));
  }

  // The client may start with a message selected.
  void StartupComplete(vcl::TObject*) { UpdateCommands(); }
  void SelectionChange(vcl::TObject*) { UpdateCommands(); }
  void CountClick(vcl::TObject*) { ShowCount(); }

  // Ctrl+Shift+W anywhere in the client while a message is selected; other keys go on to the client.
  void KeyDown(vcl::TObject*, zeb::TzebOEKeyInfo& key) {
    if (key.Ctrl && key.Shift && !key.Alt && key.VirtualKey == 'W' && FirstSelected()) {
      key.Handled = true;
      ShowCount();
    }
  }

 private:
  zeb::TzebOEMailItem* FirstSelected() const {
    if (!OEApplication() || !OEApplication()->Explorer()) return nullptr;
    zeb::TzebOESelection* selection = OEApplication()->Explorer()->Selection();
    return selection->Count() > 0 ? selection->Items(1) : nullptr;
  }

  void UpdateCommands() {
    const bool selected = FirstSelected() != nullptr;
    menubar_->Controls()->Items(0)->Controls()->Items(0)->SetEnabled(selected);
    toolbar_->SetEnabled(selected);
  }

  // A message box owned by the main window.
  void ShowCount() {
    zeb::TzebOEMailItem* item = FirstSelected();
    if (!item) return;
    const std::u16string text = WordCountText(item->GetSubject(), CountWords(item->GetBody()));
    HWND owner = nullptr;
    OEApplication()->Explorer()->GetWindow(&owner);
    MessageBoxW(owner, qp::com::Ole(text), qp::com::Ole(qp::com::AnsiToWide(AddinName())),
                MB_OK | MB_ICONINFORMATION);
  }

  vcl::TImageList* images_ = nullptr;
  zeb::TzebOEExplorerMenubar* menubar_ = nullptr;
  zeb::TzebOEExplorerToolbar* toolbar_ = nullptr;
};

// The library's COM class: the framework's plug-in object with the example's default interface.
class TWordCountClass final
    : public vcl::TAutoObjectOf<TWordCountClass, quillpost::TzebOEAddin, quillpost::IWordCountClass> {
 public:
  TWordCountClass() = default;

 private:
  ~TWordCountClass() override = default;
};

namespace {

// The stored form creates its components by class name; the factory makes TWordCountClass objects, each
// with a TWordCountModule.
const bool factoryCreated = [] {
  vcl::RegisterClasses<vcl::TImageList, zeb::TzebOEEvents, zeb::TzebOEExplorerMenubar,
                       zeb::TzebOEExplorerToolbar>();
  vcl::ComServer().AddFactory<quillpost::TzebOEFactory>(vcl::ComClassOf<TWordCountClass>("TWordCountClass"),
                                                        quillpost::identity::WordCountClassIdentity::Id,
                                                        &TWordCountModule::StaticClass());
  return true;
}();

}  // namespace
}  // namespace wordcount
