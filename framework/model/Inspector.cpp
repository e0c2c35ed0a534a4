// TzebOEInspector and TzebOEInspectors: building a message window's inspector with its copies of the
// module's message-window bars, its events, and the list of open inspectors.
#include "zeb/Inspector.h"

#include <algorithm>

#include "ModelSupport.h"
#include "vcl/SysUtils.h"
#include "zeb/MailItem.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"
#include "zeb/Trace.h"

namespace zeb {

TzebOEInspector::TzebOEInspector(TzebOEApplication* OEApplication, TzebOEInspectorBarType Kind,
                                 TzebOEInspectors* Inspectors)
    : oeApplication_(OEApplication),
      item_(vcl::Create<TzebOEItem>(OEApplication, Kind)),
      inspectors_(Inspectors),
      toolbars_(vcl::Create<TzebOEInspectorToolbars>(OEApplication, this)),
      kind_(Kind) {
  menubar_ = TzebOEInspectorMenubar::CreateForWindow(OEApplication);
  menubar_->SetInspector(this);
}

// Builds the inspector of a real window. The constructor it delegates to makes the item, toolbars
// and menu bar that CopyTemplates fills.
TzebOEInspector::TzebOEInspector(TzebOEApplication* OEApplication, TzebOEInspectorBarType Kind,
                                 qp::com::ComPtr<oeapi::IOEMsgWnd> MsgWnd, TzebOEInspectors* Inspectors)
    : TzebOEInspector(OEApplication, Kind, Inspectors) {
  // The handle is read before the next line moves MsgWnd away; it becomes the id that
  // FindByMsgWndId compares.
  if (MsgWnd) msgWndId_ = model::LongOf([&](LONG* out) { MsgWnd->GetWindowHandle(out); });
  item_->SetMsgWnd(std::move(MsgWnd));
  CopyTemplates();
}

TzebOEInspector::~TzebOEInspector() {
  // Leaving the list here is what lets the loop in the list's destructor end. An inspector that
  // was not appended yet is simply not found.
  if (inspectors_) std::erase(inspectors_->list_, this);
  toolbars_.reset();
  menubar_.reset();
  item_.reset();
  inspectors_ = nullptr;
  oeApplication_ = nullptr;
}

// Menu entries match by position: the window's own menu bar has the standard entries, and a design-time
// entry beyond them has no counterpart, so its items are not copied.
void TzebOEInspector::CopyTemplates() {
  TzebOECOMAddInModule* module = model::ModuleOf(oeApplication_);
  if (!module) return;
  for (int c = 0; c < module->ComponentCount(); ++c) {
    vcl::TComponent* component = module->Components(c);
    if (auto* toolbar = dynamic_cast<TzebOEInspectorToolbar*>(component)) {
      // A toolbar is copied only when its set of window types includes this window's kind; the
      // menu bars below are chosen the same way.
      if (toolbar->Type_().Contains(kind_))
        toolbars_->Add(TzebOEInspectorToolbar::CreateWindowCopy(*toolbar).release());
    } else if (auto* menubar = dynamic_cast<TzebOEInspectorMenubar*>(component)) {
      if (!menubar->Type_().Contains(kind_)) continue;
      TzebOEMenuItemCollection* own = menubar_->Controls();
      // These collections count from 0. With six template entries and five in the window, i runs
      // from 0 to 4 and the sixth is left out.
      for (int i = 0; i < menubar->Controls()->Count() && i < own->Count(); ++i) {
        TzebOEMenuItemCollection* items = menubar->Controls()->Items(i)->Controls();
        for (int k = 0; k < items->Count(); ++k)
          TzebOEMenuItem::CreateCopy(own->Items(i)->Controls(), *items->Items(k));
      }
    }
  }
}

// The pointer to member picks the event to raise on the module's components, after the inspector's
// own handler has run with the same sender.
void TzebOEInspector::Raise(const char* name, const vcl::TNotifyEvent& own,
                            void (TzebOEEvents::*raise)(vcl::TObject*)) {
  TraceScope trace(name);
  model::RaiseGuarded(oeApplication_, own, this);
  if (TzebOECOMAddInModule* module = model::ModuleOf(oeApplication_)) RaiseEvents(*module, raise, this);
}

void TzebOEInspector::DoInspectorActivate() {
  Raise("TzebOEInspector.DoInspectorActivate()", onInspectorActivate_, &TzebOEEvents::DoInspectorActivate);
}
void TzebOEInspector::DoInspectorClose() {
  Raise("TzebOEInspector.DoInspectorClose()", onInspectorClose_, &TzebOEEvents::DoInspectorClose);
}
void TzebOEInspector::DoInspectorDeactivate() {
  Raise("TzebOEInspector.DoInspectorDeactivate()", onInspectorDeactivate_,
        &TzebOEEvents::DoInspectorDeactivate);
}

// Does not go through Raise, because these handlers also take the cancel flag.
void TzebOEInspector::DoInspectorSend() {
  TraceScope trace("TzebOEInspector.DoInspectorSend()");
  // One flag is passed to the own handler and then on to the components, so a later handler starts
  // from what an earlier one left in it.
  bool cancel = false;
  model::RaiseGuarded(oeApplication_, onInspectorSend_, this, cancel);
  if (TzebOECOMAddInModule* module = model::ModuleOf(oeApplication_))
    RaiseEvents(*module, &TzebOEEvents::DoInspectorSend, this, cancel);
  // Asked once, after the handlers have run: their final answer counts, and without a message
  // window there is nothing to cancel.
  if (cancel && item_->MsgWnd()) item_->MsgWnd()->CancelSend();
}

// --- The list ------------------------------------------------------------------------------------------

TzebOEInspectors::~TzebOEInspectors() {
  while (!list_.empty()) list_.front()->Free();
  oeApplication_ = nullptr;
}

TzebOEInspector* TzebOEInspectors::Items(int Index) const {
  // Positions count from 1, as in the folder lists: Items(1) is list_[0].
  if (Index < 1 || Index > Count()) vcl::ListIndexError(Index);
  return list_[static_cast<std::size_t>(Index - 1)];
}

TzebOEInspector* TzebOEInspectors::FindByMsgWndId(std::int32_t Id) const {
  for (TzebOEInspector* inspector : list_)
    if (inspector->MsgWndId() == Id) return inspector;
  return nullptr;
}

// Takes ownership; the list's destructor frees what is still in it. The inspector must have been
// constructed with this list as its Inspectors, since its destructor removes it from that list and
// no other.
void TzebOEInspectors::Append(vcl::TOwned<TzebOEInspector> Inspector) {
  list_.push_back(Inspector.release());
}

// The order is fixed: the list's own handler, the module's components, then the inspector's
// activate event. The window is recorded as the active one after that, so these handlers still see
// the previous active window.
void TzebOEInspectors::DoNewInspector(TzebOEInspector* Inspector) {
  model::RaiseGuarded(oeApplication_, onNewInspector_, this, Inspector);
  if (TzebOECOMAddInModule* module = model::ModuleOf(oeApplication_))
    RaiseEvents(*module, &TzebOEEvents::DoNewInspector, this, Inspector);
  Inspector->DoInspectorActivate();
  if (oeApplication_) oeApplication_->SetActiveWindow(Inspector->MsgWndId());
}

}  // namespace zeb
