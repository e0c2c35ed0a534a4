// TzebOEEvents: guarded raising of the object model's events to an add-in.
#include "zeb/EventsComponent.h"

#include "vcl/TypInfo.h"
#include "zeb/AddInModule.h"
#include "zeb/Ownership.h"

namespace zeb {

TzebOEEvents::TzebOEEvents(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TzebOEEvents::~TzebOEEvents() {
  module_ = nullptr;
}

// Raise uses module_ without a null check, so no event may be raised before this has run. The
// owner is checked here and not in the constructor.
void TzebOEEvents::AfterConstruction() {
  inherited::AfterConstruction();
  module_ = &RequireModuleOwner(*this);
}

// The published order is the stored form's order of the bindings: OnNewInspector comes last.
void TzebOEEvents::DescribeClass(vcl::TClassBuilder<TzebOEEvents>& c) {
  c.Property("OnExplorerActivate", &TzebOEEvents::onExplorerActivate_);
  c.Property("OnExplorerDeactivate", &TzebOEEvents::onExplorerDeactivate_);
  c.Property("OnFolderSwitch", &TzebOEEvents::onFolderSwitch_);
  c.Property("OnInspectorActivate", &TzebOEEvents::onInspectorActivate_);
  c.Property("OnInspectorClose", &TzebOEEvents::onInspectorClose_);
  c.Property("OnInspectorDeactivate", &TzebOEEvents::onInspectorDeactivate_);
  c.Property("OnInspectorSend", &TzebOEEvents::onInspectorSend_);
  c.Property("OnNewMail", &TzebOEEvents::onNewMail_);
  c.Property("OnSelectionChange", &TzebOEEvents::onSelectionChange_);
  c.Property("OnNewInspector", &TzebOEEvents::onNewInspector_);
}

// Shared path of all the Do methods: an unassigned event does nothing, and a vcl::Exception from a
// handler ends in the module's DoError, which asks OnError first and shows a message box if that
// leaves it unhandled. What DoError itself raises is not caught by this lambda.
template <class Event, class... Args>
void TzebOEEvents::Raise(const Event& event, Args&&... args) {
  vcl::FireEvent(
      event, [this](vcl::Exception& e) { module_->DoError(e); }, std::forward<Args>(args)...);
}

void TzebOEEvents::DoExplorerActivate(vcl::TObject* Explorer) {
  Raise(onExplorerActivate_, Explorer);
}
void TzebOEEvents::DoExplorerDeactivate(vcl::TObject* Explorer) {
  Raise(onExplorerDeactivate_, Explorer);
}
void TzebOEEvents::DoSelectionChange(vcl::TObject* Explorer) {
  Raise(onSelectionChange_, Explorer);
}
void TzebOEEvents::DoInspectorActivate(vcl::TObject* Inspector) {
  Raise(onInspectorActivate_, Inspector);
}
void TzebOEEvents::DoInspectorClose(vcl::TObject* Inspector) {
  Raise(onInspectorClose_, Inspector);
}
void TzebOEEvents::DoInspectorDeactivate(vcl::TObject* Inspector) {
  Raise(onInspectorDeactivate_, Inspector);
}
// Cancel travels by reference through Raise's forwarding, so a value the handler writes is there
// for the caller when this returns. Taking the arguments by value in Raise would silently lose the
// handler's answer.
void TzebOEEvents::DoInspectorSend(vcl::TObject* Inspector, bool& Cancel) {
  Raise(onInspectorSend_, Inspector, Cancel);
}
// Unlike the other events, the sender is the inspectors collection, and the new inspector comes as
// a second argument.
void TzebOEEvents::DoNewInspector(vcl::TObject* Inspectors, TzebOEInspector* Inspector) {
  Raise(onNewInspector_, Inspectors, Inspector);
}

}  // namespace zeb
