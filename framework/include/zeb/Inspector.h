// TzebOEInspector: one message window of the host (read or compose) with its item, its own copies of the
// module's message-window bars and its four events; TzebOEInspectors: the open ones in order of creation.
#pragma once

#include <winapi.h>

#include <cstdint>
#include <vector>

#include "oeapi/Contract.h"
#include "qp/com/com_ptr.h"
#include "vcl/Events.h"
#include "vcl/System.h"
#include "zeb/EventsComponent.h"
#include "zeb/InspectorBarType.h"
#include "zeb/OleWindow.h"

namespace zeb {

class TzebOEApplication;
class TzebOEInspectors;
class TzebOEInspectorMenubar;
class TzebOEInspectorToolbars;
class TzebOEItem;

// Its lifetime belongs to the application object (see TzebOEOleWindow).
class TzebOEInspector : public vcl::TObject, public TzebOEOleWindow {
  VCL_CLASS(TzebOEInspector, vcl::TObject)
 public:
  // An item of the kind, empty toolbar copies and the window's own menu bar; in no list yet.
  TzebOEInspector(TzebOEApplication* OEApplication, TzebOEInspectorBarType Kind,
                  TzebOEInspectors* Inspectors);
  // For a new message window (MsgWnd may be nullptr): keeps the window in Item, reads its id, and copies
  // the module's message-window toolbars and menu items of this kind.
  TzebOEInspector(TzebOEApplication* OEApplication, TzebOEInspectorBarType Kind,
                  qp::com::ComPtr<oeapi::IOEMsgWnd> MsgWnd, TzebOEInspectors* Inspectors);
  // Leaves its list; frees the toolbars, the menu bar and the item.
  ~TzebOEInspector() override;
  TzebOEInspector(const TzebOEInspector&) = delete;
  TzebOEInspector& operator=(const TzebOEInspector&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  TzebOEItem* Item() const noexcept { return item_.get(); }
  // OEAPI's id of the window, which is also its handle; 0 without a window.
  std::int32_t MsgWndId() const noexcept { return msgWndId_; }
  TzebOEInspectorMenubar* Menubar() const noexcept { return menubar_.get(); }
  TzebOEInspectors* Inspectors() const noexcept { return inspectors_; }
  TzebOEInspectorToolbars* Toolbars() const noexcept { return toolbars_.get(); }
  TzebOEInspectorBarType Kind() const noexcept { return kind_; }

  const vcl::TNotifyEvent& OnInspectorActivate() const noexcept { return onInspectorActivate_; }
  void SetOnInspectorActivate(const vcl::TNotifyEvent& e) { onInspectorActivate_ = e; }
  const vcl::TNotifyEvent& OnInspectorClose() const noexcept { return onInspectorClose_; }
  void SetOnInspectorClose(const vcl::TNotifyEvent& e) { onInspectorClose_ = e; }
  const vcl::TNotifyEvent& OnInspectorDeactivate() const noexcept { return onInspectorDeactivate_; }
  void SetOnInspectorDeactivate(const vcl::TNotifyEvent& e) { onInspectorDeactivate_ = e; }
  const TzebOEInspectorSend& OnInspectorSend() const noexcept { return onInspectorSend_; }
  void SetOnInspectorSend(const TzebOEInspectorSend& e) { onInspectorSend_ = e; }

  // Each raises its own event, then that of every events component of the module.
  void DoInspectorActivate();
  void DoInspectorClose();
  void DoInspectorDeactivate();
  // Cancel starts false and is shared by all handlers in turn; left true, the host does not send.
  void DoInspectorSend();

 protected:
  LONG OleWindowHandle() const override { return msgWndId_; }

 private:
  void Raise(const char* name, const vcl::TNotifyEvent& own, void (TzebOEEvents::*raise)(vcl::TObject*));
  void CopyTemplates();

  TzebOEApplication* oeApplication_;
  vcl::TOwned<TzebOEItem> item_;
  std::int32_t msgWndId_ = 0;
  vcl::TOwned<TzebOEInspectorMenubar> menubar_;
  TzebOEInspectors* inspectors_;
  vcl::TOwned<TzebOEInspectorToolbars> toolbars_;
  TzebOEInspectorBarType kind_;
  vcl::TNotifyEvent onInspectorActivate_;
  vcl::TNotifyEvent onInspectorClose_;
  vcl::TNotifyEvent onInspectorDeactivate_;
  TzebOEInspectorSend onInspectorSend_;
};

class TzebOEInspectors : public vcl::TObject {
  VCL_CLASS(TzebOEInspectors, vcl::TObject)
 public:
  explicit TzebOEInspectors(TzebOEApplication* OEApplication) : oeApplication_(OEApplication) {}
  // Frees the inspectors first to last, without close events.
  ~TzebOEInspectors() override;
  TzebOEInspectors(const TzebOEInspectors&) = delete;
  TzebOEInspectors& operator=(const TzebOEInspectors&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  int Count() const noexcept { return static_cast<int>(list_.size()); }
  // 1-based; EListError outside 1..Count.
  TzebOEInspector* Items(int Index) const;
  // The first inspector whose MsgWndId is Id; nullptr when none.
  TzebOEInspector* FindByMsgWndId(std::int32_t Id) const;
  // Takes an inspector into the list (the application object appends each new one).
  void Append(vcl::TOwned<TzebOEInspector> Inspector);
  // Raises the new-inspector events, activates the inspector and makes it the application's ActiveWindow.
  void DoNewInspector(TzebOEInspector* Inspector);

  const TzebOENewInspector& OnNewInspector() const noexcept { return onNewInspector_; }
  void SetOnNewInspector(const TzebOENewInspector& e) { onNewInspector_ = e; }

 private:
  friend class TzebOEInspector;
  std::vector<TzebOEInspector*> list_;
  TzebOEApplication* oeApplication_;
  TzebOENewInspector onNewInspector_;
};

}  // namespace zeb
