// TzebOEApplication: OEAPI's message-window, send, database and selection events, and the hooks'
// activation reports, turned into the object model's events.
#include <oeapi/Contract.h>

#include "qp/com/unique.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Explorer.h"
#include "zeb/Folders.h"
#include "zeb/Inspector.h"
#include "zeb/MailItem.h"
#include "zeb/Trace.h"

namespace zeb {
namespace {

// OEAPI's message-window kinds: 1 read, 2 compose.
bool KindOf(LONG kind, TzebOEInspectorBarType& out) {
  if (kind == 1) out = ibtMailRead;
  if (kind == 2) out = ibtMailCompose;
  return kind == 1 || kind == 2;
}

LONG KindOfWindow(oeapi::IOEMsgWnd* window) {
  LONG kind = 0;
  window->GetKind(&kind);
  return kind;
}

// The platform's wait: virtual time under the emulation, real time on Windows.
constexpr DWORD kOpenAfterInsertDelay = 50;

}  // namespace

void TzebOEApplication::DoNewMsgWnd(vcl::TObject*, int msgWndId) {
  TraceScope trace("TzebOEApplication.DoNewMsgWnd");
  qp::com::ComPtr<oeapi::IOEMsgWnd> window;
  oeapiObj_->GetMsgWnd(msgWndId, window);
  TzebOEInspectorBarType kind = ibtMailRead;
  if (!window || !KindOf(KindOfWindow(window.get()), kind)) return;
  auto inspector = vcl::Create<TzebOEInspector>(this, kind, std::move(window), inspectors_.get());
  TzebOEInspector* added = inspector.get();
  inspectors_->Append(std::move(inspector));
  inspectors_->DoNewInspector(added);
}

void TzebOEApplication::DoMsgWndClosed(vcl::TObject*, int msgWndId, int) {
  TraceScope trace("TzebOEApplication.DoMsgWndClosed");
  qp::com::ComPtr<oeapi::IOEMsgWnd> window;
  oeapiObj_->GetMsgWnd(msgWndId, window);
  TzebOEInspectorBarType kind = ibtMailRead;
  LONG handle = 0;
  if (window && KindOf(KindOfWindow(window.get()), kind)) window->GetWindowHandle(&handle);
  // A closing window OEAPI no longer describes is found by the event's id, as the send button's is: its
  // inspector must not outlive it.
  if (handle == 0) handle = msgWndId;
  for (int i = 1; i <= inspectors_->Count(); ++i) {
    TzebOEInspector* inspector = inspectors_->Items(i);
    if (inspector->MsgWndId() != handle) continue;
    // Freed also when the close handlers raise something other than an Exception.
    auto free = qp::com::MakeScopeExit([inspector] { inspector->Free(); });
    inspector->DoInspectorClose();
    break;
  }
}

void TzebOEApplication::DoSendButtonClicked(vcl::TObject*, int msgWndId) {
  TraceScope trace("TzebOEApplication.DoSendButtonClicked");
  if (TzebOEInspector* inspector = inspectors_->FindByMsgWndId(msgWndId)) inspector->DoInspectorSend();
}

void TzebOEApplication::DoDatabaseChange(vcl::TObject*, oeapi::TOleEnum dt, int folderId, int objId,
                                         int newParentId) {
  TraceScope trace("TzebOEApplication.DoDatabaseChange");
  if (dt == oeapi::dtMessageAdded) {
    if (openAfterInsert_ == 0) return;
    const LONG pending = openAfterInsert_;
    auto clear = qp::com::MakeScopeExit([this] { openAfterInsert_ = 0; });
    Sleep(kOpenAfterInsertDelay);
    oeapiObj_->SetSelectedMessage(pending);
    LONG first = -1;
    oeapiObj_->GetFirstSelectedMessageID(first);
    if (first == pending) oeapiObj_->OpenSelectedMessage();
    return;
  }
  if (TzebOEFolders* folders = Folders()) ApplyDatabaseChange(*folders, dt, folderId, objId, newParentId);
}

void TzebOEApplication::DoSelectionChange(vcl::TObject*) {
  TraceScope trace("TzebOEApplication.DoSelectionChange");
  TzebOEExplorer* explorer = Explorer();
  if (!explorer) return;
  // The selection's own walk, which also stops when OEAPI answers the same id again.
  explorer->Selection()->Refill();
}

// The guard keeps a report made inside an activation handler from nesting; it is not a lock.
template <class OnMain, class OnInspector>
bool TzebOEApplication::ReportActivation(bool& guard, LONG Wnd, OnMain onMain, OnInspector onInspector) {
  if (guard) return false;
  guard = true;
  auto done = qp::com::MakeScopeExit([&guard] { guard = false; });
  TzebOEExplorer* explorer = Explorer();
  if (explorer && Wnd == explorer->WindowHandle()) {
    (explorer->*onMain)();
  } else if (TzebOEInspector* inspector = inspectors_ ? inspectors_->FindByMsgWndId(Wnd) : nullptr) {
    (inspector->*onInspector)();
    return true;
  }
  return false;
}

void TzebOEApplication::DoActivate(LONG Wnd) {
  if (ReportActivation(inActivate_, Wnd, &TzebOEExplorer::DoExplorerActivate,
                       &TzebOEInspector::DoInspectorActivate))
    activeWindow_ = Wnd;
}

void TzebOEApplication::DoDeactivate(LONG Wnd) {
  ReportActivation(inDeactivate_, Wnd, &TzebOEExplorer::DoExplorerDeactivate,
                   &TzebOEInspector::DoInspectorDeactivate);
}

}  // namespace zeb
