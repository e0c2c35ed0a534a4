// Per-window copies of message-window bars: binding a copy to its window's instances of the template
// objects, and routing a click in a message window from the template to that window's copy.
#include "zeb/Application.h"
#include "zeb/Controls.h"
#include "zeb/Inspector.h"
#include "zeb/MailItem.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"
#include "zeb/Trace.h"

namespace zeb {

using oeapi::IOEButton;
using oeapi::IOEMenuItem;
using oeapi::IOEToolbar;
using qp::com::ComPtr;

namespace {

oeapi::IOEMsgWnd* WindowOf(const TzebOEInspector* inspector) {
  return inspector && inspector->Item() ? inspector->Item()->MsgWnd().get() : nullptr;
}

// The window's instance of the template toolbar, asked for anew each time; nil when there is none.
ComPtr<IOEToolbar> WindowToolbar(const TzebOEInspectorToolbar& toolbar) {
  TzebOEInspector* inspector = toolbar.OwnerList() ? toolbar.OwnerList()->GetInspector() : nullptr;
  ComPtr<IOEToolbar> instance;
  if (oeapi::IOEMsgWnd* window = WindowOf(inspector)) window->GetToolbar(toolbar.ToolbarID(), instance.put());
  return instance;
}

// A wrapper over an instance the window handed out; window clicks reach the template's wrapper instead.
template <class Wrapper, class Interface>
vcl::TOwned<Wrapper> Adopt(Interface* instance) {
  auto wrapper = vcl::Create<Wrapper>(nullptr);
  wrapper->ConnectTo(instance);
  return wrapper;
}

}  // namespace

void TzebOEMenuItem::ConnectMsgWnd() {
  if (OwnerIn(vcl::csDesigning) || hostItem_ || hostItem2_) return;
  auto* menubar = dynamic_cast<TzebOEInspectorMenubar*>(OwningComponent());
  TzebOEInspector* inspector = menubar ? menubar->Inspector() : nullptr;
  oeapi::IOEMsgWnd* window = WindowOf(inspector);
  if (!window) return;
  // A read window's copy uses the first pair; a compose window's the second when the template has one.
  const bool read = inspector->Kind() == ibtMailRead;
  const bool firstIds = read || ControlID2() == -1;
  ComPtr<IOEMenuItem> item;
  window->GetMenuItem(firstIds ? ControlID() : ControlID2(), item.put());
  if (!item) return;
  (read ? hostItem_ : hostItem2_) = Adopt<oeapi::TOEMenuItem>(item.get());
  window->GetMenuItem(firstIds ? SeparatorID() : SeparatorID2(),
                      (read ? hostSeparator_ : hostSeparator2_).put());
}

void TzebOEToolbarButton::ConnectMsgWnd() {
  if (OwnerIn(vcl::csDesigning) || hostButton_) return;
  auto* toolbar = dynamic_cast<TzebOEInspectorToolbar*>(OwningComponent());
  if (!toolbar || !toolbar->IsWindowCopy()) return;
  ComPtr<IOEToolbar> instance = WindowToolbar(*toolbar);
  if (!instance) return;
  if (ControlID() != -1) {
    ComPtr<IOEButton> button;
    instance->GetButton(ControlID(), button.put());
    if (button) hostButton_ = Adopt<oeapi::TOEButton>(button.get());
  }
  if (SeparatorID() != -1) instance->GetButton(SeparatorID(), hostSeparator_.put());
}

void TzebOEInspectorToolbar::ConnectMsgWnd() {
  if (hostToolbar_ || !isWindowCopy_) return;
  hostToolbar_ = WindowToolbar(*this);
}

void TzebOECustomControl::DoMsgWndClick(vcl::TObject*, int msgWndId) {
  TraceScope scope("TzebOECustomControl.DoMsgWndClick");
  TzebOEInspectors* inspectors = oeApplication_ ? oeApplication_->Inspectors() : nullptr;
  TzebOEInspector* inspector = inspectors ? inspectors->FindByMsgWndId(msgWndId) : nullptr;
  if (!inspector) return;
  TzebOECustomControl* copy = nullptr;
  vcl::TComponent* owner = OwningComponent();
  if (auto* toolbar = dynamic_cast<TzebOEInspectorToolbar*>(owner)) {
    if (TzebOECustomToolbar* own = inspector->Toolbars()->FindByName(toolbar->ToolbarName()))
      copy = own->Controls()->FindByID(ControlID());
  } else if (dynamic_cast<TzebOEInspectorMenubar*>(owner)) {
    copy = inspector->Menubar()->Controls()->FindByID(ControlID());
    if (!copy) copy = inspector->Menubar()->Controls()->FindByID(ControlID2());
  }
  if (copy) copy->DoClick(copy);
}

}  // namespace zeb
