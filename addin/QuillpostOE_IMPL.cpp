// TAddInModule: the re-send command and the handlers that enable it, follow its copies and show the about
// box on the first start; and the library's one class factory, made when the library is loaded.
#include "quillpost/QuillpostOE_IMPL.h"

#include <winapi.h>

#include <exception>
#include <string>

#include "oeapi/Contract.h"
#include "qp/com/unique.h"
#include "quillpost/QuillpostOEClass.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/qpAbout.h"
#include "quillpost/qpExceptionReport.h"
#include "quillpost/uConsts.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComServ.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"
#include "zeb/Application.h"
#include "zeb/Explorer.h"
#include "zeb/Folders.h"
#include "zeb/Inspector.h"
#include "zeb/MailItem.h"
#include "zeb/Selection.h"
#include "zeb/Trace.h"

namespace quillpost {
namespace {

constexpr UINT kStartupInterval = 100;
constexpr int32_t kKeyS = 83;

// The classes of the main window's content, any of which says the window is ready.
constexpr const char* kContentClasses[] = {"ThorFrontPageWndClass", "Outlook Express Message View",
                                           "Outlook Express AcctView"};
constexpr const char* kMessageListPath[] = {"Outlook Express Message View", "Outlook Express Message List",
                                            "ATL:SysListView32"};

// `Sender as T`: EInvalidCast also for nil, which the handler could not use either.
template <class T>
T& SenderAs(vcl::TObject* sender) {
  if (T* typed = vcl::As<T>(sender)) return *typed;
  throw vcl::EInvalidCast("Invalid class typecast");
}

HWND ChildOfClass(HWND parent, const char* className) {
  // Without a parent FindWindowEx would search the top-level windows.
  return parent ? FindWindowExA(parent, nullptr, className, nullptr) : nullptr;
}

LPCWSTR W(const char16_t* text) noexcept {
  return reinterpret_cast<LPCWSTR>(text);
}

}  // namespace

TAddInModule::TAddInModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}

TAddInModule::~TAddInModule() = default;

void TAddInModule::DescribeClass(vcl::TClassBuilder<TAddInModule>& c) {
  using M = TAddInModule;
  c.Field("ExplorerMenubar", &M::ExplorerMenubar);
  c.Field("zebOEEvents", &M::zebOEEvents);
  c.Field("ExplorerToolbar", &M::ExplorerToolbar);
  c.Method("zebOECOMAddInModuleCreate", &M::zebOECOMAddInModuleCreate);
  c.Method("zebOECOMAddInModuleAddinInitialize", &M::zebOECOMAddInModuleAddinInitialize);
  c.Method("zebOECOMAddInModuleAddinStartupComplete", &M::zebOECOMAddInModuleAddinStartupComplete);
  c.Method("zebOECOMAddInModuleAddinFinalize", &M::zebOECOMAddInModuleAddinFinalize);
  c.Method("zebOECOMAddInModuleError", &M::zebOECOMAddInModuleError);
  c.Method("zebOEEventsSelectionChange", &M::zebOEEventsSelectionChange);
  c.Method("zebOEEventsNewInspector", &M::zebOEEventsNewInspector);
  c.Method("zebOEEventsInspectorClose", &M::zebOEEventsInspectorClose);
  c.Method("zebOEEventsInspectorSend", &M::zebOEEventsInspectorSend);
  c.Method("zebOEExplorerToolbar1Controls0Click", &M::zebOEExplorerToolbar1Controls0Click);
  c.Method("ExplorerToolbarControls0Click", &M::ExplorerToolbarControls0Click);
}

HWND TAddInModule::MainWindow() const {
  zeb::TzebOEApplication* app = OEApplication();
  zeb::TzebOEExplorer* explorer = app ? app->Explorer() : nullptr;
  return explorer ? reinterpret_cast<HWND>(static_cast<INT_PTR>(explorer->WindowHandle())) : nullptr;
}

void TAddInModule::zebOECOMAddInModuleCreate(vcl::TObject*) {
  PendingProperty = nullptr;
  SendAgainMenuItem = ExplorerMenubar->Controls()->Items(kMessageMenuPosition)->Controls()->Items(0);
  SendAgainButton = ExplorerToolbar->Controls()->Items(0);
  SetOnKeyDown(zeb::TzebOEKeyDownEvent(this, &TAddInModule::zebOEKeyDown));
}

void TAddInModule::zebOECOMAddInModuleAddinInitialize(vcl::TObject*) {
  Guarded("zebOECOMAddInModuleAddinInitialize", [&] {
    Options = vcl::Create<TOptions>(std::string(kOptionsKeyPath));
    Properties = vcl::Create<TQuillpostMailPropertyList>();
  });
}

void TAddInModule::zebOECOMAddInModuleAddinStartupComplete(vcl::TObject*) {
  Guarded("zebOECOMAddInModuleAddinStartupComplete", [&] {
    previousApplicationWindow_ = vcl::Application().Handle();
    vcl::Application().SetHandle(MainWindow());
    StartupTimer = vcl::Create<vcl::TTimer>(nullptr);
    StartupTimer->SetEnabled(false);
    StartupTimer->SetOnTimer(vcl::TNotifyEvent(this, &TAddInModule::OnAfterStartupCompleteTimer));
    StartupTimer->SetInterval(kStartupInterval);
    StartupTimer->SetEnabled(true);
  });
}

void TAddInModule::OnAfterStartupCompleteTimer(vcl::TObject* Sender) {
  vcl::TTimer& timer = SenderAs<vcl::TTimer>(Sender);
  const HWND main = MainWindow();
  for (const char* className : kContentClasses) {
    if (!ChildOfClass(main, className)) continue;
    timer.SetEnabled(false);
    OnRealStartupComplete();
    return;
  }
}

void TAddInModule::OnRealStartupComplete() {
  if (Options && !Options->NotFirstStart()) ShowAboutBox(*Options);
}

void TAddInModule::zebOECOMAddInModuleAddinFinalize(vcl::TObject*) {
  Guarded("zebOECOMAddInModuleAddinFinalize", [&] {
    // The copies still followed stay with the host.
    PendingProperty = nullptr;
    if (Properties) Properties->Clear();
    Properties.reset();
    StartupTimer.reset();
    Options.reset();
    // Dialogs shown later must not belong to a main window that is going away.
    if (vcl::Application().Handle() == MainWindow()) vcl::Application().SetHandle(previousApplicationWindow_);
  });
}

void TAddInModule::zebOECOMAddInModuleError(const vcl::Exception&, bool&) {}

void TAddInModule::zebOEEventsSelectionChange(vcl::TObject*) {
  Guarded("zebOEEventsSelectionChange", [&] {
    zeb::TzebOEApplication* app = OEApplication();
    zeb::TzebOESelection* selection = app && app->Explorer() ? app->Explorer()->Selection() : nullptr;
    bool enabled = selection && selection->Count() > 0;
    if (enabled) {
      if (zeb::TzebOEMailItem* item = selection->Items(1)) {
        const auto release = qp::com::MakeScopeExit([item] { item->ReleaseMessage(); });
        enabled = item->CanBeSentAgain();
      }
    }
    if (SendAgainMenuItem) SendAgainMenuItem->SetEnabled(enabled);
    if (SendAgainButton) SendAgainButton->SetEnabled(enabled);
  });
}

void TAddInModule::zebOEEventsNewInspector(vcl::TObject*, zeb::TzebOEInspector* Inspector) {
  Guarded("zebOEEventsNewInspector", [&] {
    // The first message window after the command is taken as the copy's, whatever it shows.
    if (!Inspector || !PendingProperty || !PendingProperty->AwaitingWindow) return;
    // A window without an id can never be told closed: its copy stays with the host, as at shutdown.
    if (Inspector->MsgWndId() == 0) {
      Forget(PendingProperty);
      return;
    }
    PendingProperty->AwaitingWindow = false;
    PendingProperty->MsgWndId = Inspector->MsgWndId();
    PendingProperty = nullptr;
  });
}

void TAddInModule::zebOEEventsInspectorClose(vcl::TObject* Sender) {
  Guarded("zebOEEventsInspectorClose", [&] {
    const zeb::TzebOEInspector& inspector = SenderAs<zeb::TzebOEInspector>(Sender);
    TQuillpostMailProperty* entry = RecordOf(inspector);
    if (!entry) return;
    DeleteCopy(*entry);
    Forget(entry);
  });
}

void TAddInModule::zebOEEventsInspectorSend(vcl::TObject* Sender, bool&) {
  Guarded("zebOEEventsInspectorSend", [&] {
    const zeb::TzebOEInspector& inspector = SenderAs<zeb::TzebOEInspector>(Sender);
    // The host sends the copy and keeps it.
    Forget(RecordOf(inspector));
  });
}

void TAddInModule::DeleteCopy(const TQuillpostMailProperty& entry) {
  zeb::TzebOEApplication* app = OEApplication();
  // A copy OEAPI never named cannot be told from any other message.
  if (!app || !app->FolderManager() || entry.MsgId == 0) return;
  qp::com::ComPtr<oeapi::IOEFolder> folder;
  app->FolderManager()->GetFolder(entry.FolderId, folder);
  if (!folder) return;
  // Sent from another window of it, the copy is the user's message now: sending cleared its unsent state.
  qp::com::ComPtr<oeapi::IOEMessage> copy;
  folder->GetMessage(entry.MsgId, copy.put());
  if (!copy) return;
  LONG state = 0;
  copy->GetState(&state);
  copy.reset();
  if (state & oeapi::kMessageStateUnsent) folder->DeleteMessage(entry.MsgId, 1);
}

void TAddInModule::Forget(TQuillpostMailProperty* entry) {
  if (!entry) return;
  if (entry == PendingProperty) PendingProperty = nullptr;
  Properties->Remove(entry);
}

TQuillpostMailProperty* TAddInModule::RecordOf(const zeb::TzebOEInspector& inspector) const {
  if (!Properties || inspector.MsgWndId() == 0) return nullptr;
  return Properties->FindByMsgWndId(inspector.MsgWndId());
}

void TAddInModule::zebOEExplorerToolbar1Controls0Click(vcl::TObject*) {
  SendSelectedAgain();
}

void TAddInModule::ExplorerToolbarControls0Click(vcl::TObject*) {
  SendSelectedAgain();
}

void TAddInModule::zebOEKeyDown(vcl::TObject*, zeb::TzebOEKeyInfo& KeyInfo) {
  if (!KeyInfo.Ctrl || KeyInfo.Alt || KeyInfo.Shift || KeyInfo.VirtualKey != kKeyS) return;
  const HWND list = FindMessageListView();
  if (!list || list != GetFocus()) return;
  SendSelectedAgain();
  KeyInfo.Handled = true;
}

HWND TAddInModule::FindMessageListView() const {
  HWND window = MainWindow();
  for (const char* className : kMessageListPath) window = ChildOfClass(window, className);
  return window;
}

void TAddInModule::SendSelectedAgain() {
  Guarded("SendSelectedAgain", [&] {
    zeb::TzebOEApplication* app = OEApplication();
    if (!app || !Properties) return;
    if (PendingProperty && PendingProperty->AwaitingWindow) {
      // One copy at a time while the host is still to open the last one: a second copy would be opened
      // instead of it, and the first one's record would wait for a window that never comes.
      if (app->OpenAfterInsert() != 0) return;
      // The host was asked to open the last copy and no window came: that copy stays with the host, no
      // longer followed, and the command works again.
      Forget(PendingProperty);
    }
    zeb::TzebOESelection* selection = app->Explorer() ? app->Explorer()->Selection() : nullptr;
    if (!selection || selection->Count() == 0) {
      // The host may show a selection OEAPI never reported: something stands between it and the add-in.
      const HWND list = FindMessageListView();
      if (!list) return;
      const bool listShowsSelection =
          SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0 &&
          SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)) >= 0;
      if (listShowsSelection)
        MessageBoxW(MainWindow(), W(kSelectionOutOfReachText), W(kMessageBoxCaption), MB_ICONERROR | MB_OK);
      return;
    }
    zeb::TzebOEMailItem* item = selection->Items(1);
    if (!item) return;
    const auto release = qp::com::MakeScopeExit([item] { item->ReleaseMessage(); });
    if (!item->CanBeSentAgain()) return;
    qp::com::ComPtr<oeapi::IOEMessage> message = item->GetMessage();
    zeb::TzebOEFolder* folder = item->Folder();
    if (!message || !folder) return;
    const LONG folderId = folder->ID();
    qp::com::ComPtr<oeapi::IOEMessage> copy;
    message->CloneToFolder(folderId, copy.put());
    if (!copy) return;
    copy->SetState(oeapi::kMessageStateUnsent);
    copy->Commit();
    LONG copyId = 0;
    copy->GetID(&copyId);
    TQuillpostMailProperty* entry = Properties->Add();
    entry->FolderId = folderId;
    entry->MsgId = copyId;
    PendingProperty = entry;
    app->SetOpenAfterInsert(copyId);
    copy.reset();
    item->SetMark(false);
    item->Save();
  });
}

namespace {

const bool factoryCreated = [] {
  vcl::RegisterClasses<zeb::TzebOEEvents, zeb::TzebOEExplorerMenubar, zeb::TzebOEExplorerToolbar>();
  vcl::ComServer().AddFactory<TzebOEFactory>(kQuillpostOEClass, identity::QuillpostOEClassIdentity::Id,
                                             &TAddInModule::StaticClass());
  return true;
}();

}  // namespace
}  // namespace quillpost
