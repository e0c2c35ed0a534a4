// TzebOEEvents: the design-time component through which an add-in hears the explorer's and the
// inspectors' events. The explorer and inspectors have every events component of the module raise them.
#pragma once

#include "vcl/Classes.h"
#include "vcl/Events.h"

namespace zeb {

class TzebOECOMAddInModule;
class TzebOEInspector;
class TzebOEMailItem;

using TzebOEInspectorSend = vcl::TMethodPtr<void(vcl::TObject* Sender, bool& Cancel)>;
using TzebOENewInspector = vcl::TMethodPtr<void(vcl::TObject* Sender, TzebOEInspector* Inspector)>;
using TzebOENewMail = vcl::TMethodPtr<void(vcl::TObject* Sender, TzebOEMailItem* Item)>;

class TzebOEEvents : public vcl::TComponent {
  VCL_CLASS(TzebOEEvents, vcl::TComponent)
 public:
  // The owner must be an add-in module: the creating helpers (vcl::Create, CreateComponent, a stored form)
  // raise EOleSysError 30721 otherwise, and nothing is made.
  explicit TzebOEEvents(vcl::TComponent* owner);
  ~TzebOEEvents() override;
  void AfterConstruction() override;

  TzebOECOMAddInModule* Module() const noexcept { return module_; }

#define ZEB_EVENTS_PROPERTY(Type, Name, field) \
  const Type& Name() const noexcept {          \
    return field;                              \
  }                                            \
  void Set##Name(const Type& value) {          \
    field = value;                             \
  }
  ZEB_EVENTS_PROPERTY(vcl::TNotifyEvent, OnExplorerActivate, onExplorerActivate_)
  ZEB_EVENTS_PROPERTY(vcl::TNotifyEvent, OnExplorerDeactivate, onExplorerDeactivate_)
  ZEB_EVENTS_PROPERTY(vcl::TNotifyEvent, OnFolderSwitch, onFolderSwitch_)
  ZEB_EVENTS_PROPERTY(vcl::TNotifyEvent, OnInspectorActivate, onInspectorActivate_)
  ZEB_EVENTS_PROPERTY(vcl::TNotifyEvent, OnInspectorClose, onInspectorClose_)
  ZEB_EVENTS_PROPERTY(vcl::TNotifyEvent, OnInspectorDeactivate, onInspectorDeactivate_)
  ZEB_EVENTS_PROPERTY(TzebOEInspectorSend, OnInspectorSend, onInspectorSend_)
  ZEB_EVENTS_PROPERTY(TzebOENewInspector, OnNewInspector, onNewInspector_)
  ZEB_EVENTS_PROPERTY(TzebOENewMail, OnNewMail, onNewMail_)
  ZEB_EVENTS_PROPERTY(vcl::TNotifyEvent, OnSelectionChange, onSelectionChange_)
#undef ZEB_EVENTS_PROPERTY

  // Each raises its event, guarded: an Exception of the handler goes to the module's DoError.
  void DoExplorerActivate(vcl::TObject* Explorer);
  void DoExplorerDeactivate(vcl::TObject* Explorer);
  void DoSelectionChange(vcl::TObject* Explorer);
  void DoInspectorActivate(vcl::TObject* Inspector);
  void DoInspectorClose(vcl::TObject* Inspector);
  void DoInspectorDeactivate(vcl::TObject* Inspector);
  // Cancel is the caller's flag: what the handler leaves in it is what the caller sees.
  void DoInspectorSend(vcl::TObject* Inspector, bool& Cancel);
  void DoNewInspector(vcl::TObject* Inspectors, TzebOEInspector* Inspector);

  static void DescribeClass(vcl::TClassBuilder<TzebOEEvents>& c);

 private:
  template <class Event, class... Args>
  void Raise(const Event& event, Args&&... args);

  TzebOECOMAddInModule* module_ = nullptr;
  vcl::TNotifyEvent onExplorerActivate_;
  vcl::TNotifyEvent onExplorerDeactivate_;
  vcl::TNotifyEvent onFolderSwitch_;
  vcl::TNotifyEvent onInspectorActivate_;
  vcl::TNotifyEvent onInspectorClose_;
  vcl::TNotifyEvent onInspectorDeactivate_;
  TzebOEInspectorSend onInspectorSend_;
  TzebOENewInspector onNewInspector_;
  TzebOENewMail onNewMail_;
  vcl::TNotifyEvent onSelectionChange_;
};

// How the explorer and the inspectors tell the add-in: every events component of `module` raises, in the
// module's component order; other components are skipped, and so is a slot a handler freed.
//   RaiseEvents(*Module(), &TzebOEEvents::DoSelectionChange, this);
template <class... Params, class... Args>
void RaiseEvents(const vcl::TComponent& module, void (TzebOEEvents::*raise)(Params...), Args&&... args) {
  for (int index = 0; index < module.ComponentCount(); ++index)
    if (auto* events = dynamic_cast<TzebOEEvents*>(module.Components(index))) (events->*raise)(args...);
}

}  // namespace zeb
