// The command-bar test plug-in's module: a main-window menu item and a toolbar button (with a drop-down
// entry) from its stored form; every click counts, checks the menu item and renames the button.
#include <string>

#include "qp/com/strings.h"
#include "quillpost/QuillpostOEClass.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComServ.h"
#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"

namespace quillpost::testing {

class TBarsAddInModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TBarsAddInModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TBarsAddInModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}

  static void DescribeClass(vcl::TClassBuilder<TBarsAddInModule>& c) {
    c.Method("ModuleCreate", &TBarsAddInModule::ModuleCreate);
    c.Method("CommandClick", &TBarsAddInModule::CommandClick);
  }

  // The button's face: a 16x16 glyph, white around a blue square.
  void ModuleCreate(vcl::TObject*) {
    vcl::TBitmap glyph;
    glyph.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        glyph.SetPixel(x, y, x > 3 && x < 12 && y > 3 && y < 12 ? RGB(0, 0, 255) : RGB(255, 255, 255));
    Button()->SetGlyph(&glyph);
  }

  void CommandClick(vcl::TObject*) {
    ++clicks_;
    zeb::TzebOEMenuItem* item = Menubar()->Controls()->Items(1)->Controls()->Items(0);
    item->SetChecked(!item->Checked());
    Button()->SetCaption(u"Bars button (" + qp::com::AnsiToWide(std::to_string(clicks_)) + u")");
  }

 private:
  zeb::TzebOEExplorerMenubar* Menubar() const {
    return vcl::As<zeb::TzebOEExplorerMenubar>(FindComponent("Menubar"));
  }
  zeb::TzebOEToolbarButton* Button() const {
    return vcl::As<zeb::TzebOEExplorerToolbar>(FindComponent("Toolbar"))->Controls()->Items(0);
  }

  int clicks_ = 0;
};

namespace {

const bool factoryCreated = [] {
  vcl::RegisterClasses<zeb::TzebOEExplorerMenubar, zeb::TzebOEExplorerToolbar>();
  vcl::ComServer().AddFactory<TzebOEFactory>(kQuillpostOEClass, identity::QuillpostOEClassIdentity::Id,
                                             &TBarsAddInModule::StaticClass());
  return true;
}();

}  // namespace
}  // namespace quillpost::testing
