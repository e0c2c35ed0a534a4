// The runtime test plug-in's module: bars of every kind and two events components. What it hears is shown
// in the host: the main toolbar button's caption is the last event, the window bars' copies change in the
// window they were clicked in, a compose window with the subject "Hold" is not sent, and Ctrl+S is taken.
#include <string>

#include "qp/com/strings.h"
#include "quillpost/QuillpostOEClass.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComServ.h"
#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/EventsComponent.h"
#include "zeb/Explorer.h"
#include "zeb/Inspector.h"
#include "zeb/MailItem.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"

namespace quillpost::testing {

class TRuntimeAddInModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TRuntimeAddInModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TRuntimeAddInModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}

  static void DescribeClass(vcl::TClassBuilder<TRuntimeAddInModule>& c) {
    using M = TRuntimeAddInModule;
    c.Method("ModuleCreate", &M::ModuleCreate);
    c.Method("ExplorerActivate", &M::ExplorerActivate);
    c.Method("ExplorerDeactivate", &M::ExplorerDeactivate);
    c.Method("InspectorActivate", &M::InspectorActivate);
    c.Method("InspectorDeactivate", &M::InspectorDeactivate);
    c.Method("InspectorClose", &M::InspectorClose);
    c.Method("InspectorSend", &M::InspectorSend);
    c.Method("SecondSend", &M::SecondSend);
    c.Method("SelectionChange", &M::SelectionChange);
    c.Method("NewInspector", &M::NewInspector);
    c.Method("WindowButtonClick", &M::WindowButtonClick);
    c.Method("WindowItemClick", &M::WindowItemClick);
  }

  void ModuleCreate(vcl::TObject*) { SetOnKeyDown(zeb::TzebOEKeyDownEvent(this, &TRuntimeAddInModule::KeyDown)); }

  void ExplorerActivate(vcl::TObject*) { Status(u"main activated"); }
  void ExplorerDeactivate(vcl::TObject*) { Status(u"main deactivated"); }
  void InspectorActivate(vcl::TObject* sender) { Status(u"activated: " + Subject(sender)); }
  void InspectorDeactivate(vcl::TObject* sender) { Status(u"deactivated: " + Subject(sender)); }
  void InspectorClose(vcl::TObject* sender) { Status(u"closed: " + Subject(sender)); }
  void NewInspector(vcl::TObject*, zeb::TzebOEInspector* inspector) {
    Status(u"opened: " + Subject(inspector) + (inspector->Kind() == zeb::ibtMailRead ? u" (read)" : u" (compose)"));
  }
  void InspectorSend(vcl::TObject* sender, bool& cancel) {
    cancel = Subject(sender) == u"Hold";
    Status((cancel ? u"held: " : u"sending: ") + Subject(sender));
  }
  // The second events component sees what the first left.
  void SecondSend(vcl::TObject*, bool& cancel) {
    Menubar()->Controls()->Items(0)->Controls()->Items(0)->SetCaption(cancel ? u"Send check: held" : u"Send check: sent");
  }
  void SelectionChange(vcl::TObject*) {
    Status(u"selected: " + qp::com::AnsiToWide(std::to_string(OEApplication()->Explorer()->Selection()->Count())));
  }
  void KeyDown(vcl::TObject*, zeb::TzebOEKeyInfo& info) {
    if (!info.Ctrl || info.Alt || info.Shift || info.VirtualKey != 'S') return;
    info.Handled = true;
    Status(u"Ctrl+S taken");
  }
  // The sender is the copy of the window the click came from.
  void WindowButtonClick(vcl::TObject* sender) {
    auto* button = static_cast<zeb::TzebOEToolbarButton*>(sender);
    auto* toolbar = static_cast<zeb::TzebOEInspectorToolbar*>(button->OwningComponent());
    button->SetCaption(u"Clicked in " + Subject(toolbar->OwnerList()->GetInspector()));
  }
  void WindowItemClick(vcl::TObject* sender) { static_cast<zeb::TzebOEMenuItem*>(sender)->SetEnabled(false); }

 private:
  zeb::TzebOEExplorerMenubar* Menubar() const { return vcl::As<zeb::TzebOEExplorerMenubar>(FindComponent("Menubar")); }
  void Status(const std::u16string& text) {
    // Gone once the application object has stopped (the bars with it).
    if (auto* toolbar = dynamic_cast<zeb::TzebOEExplorerToolbar*>(FindComponent("Toolbar")))
      toolbar->Controls()->Items(0)->SetCaption(text);
  }
  static std::u16string Subject(vcl::TObject* inspector) {
    std::u16string subject = static_cast<zeb::TzebOEInspector*>(inspector)->Item()->GetSubject();
    return subject.empty() ? u"(no subject)" : subject;
  }
};

namespace {

const bool factoryCreated = [] {
  vcl::RegisterClasses<zeb::TzebOEEvents, zeb::TzebOEExplorerMenubar, zeb::TzebOEExplorerToolbar,
                       zeb::TzebOEInspectorToolbar, zeb::TzebOEInspectorMenubar>();
  vcl::ComServer().AddFactory<TzebOEFactory>(kQuillpostOEClass, identity::QuillpostOEClassIdentity::Id,
                                             &TRuntimeAddInModule::StaticClass());
  return true;
}();

}  // namespace
}  // namespace quillpost::testing
