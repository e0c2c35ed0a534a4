// TzebOEExplorer: the main window's handle, current folder and events, and its IOleWindow face.
#include "zeb/Explorer.h"

#include "ModelSupport.h"
#include "zeb/EventsComponent.h"
#include "zeb/Folders.h"
#include "zeb/Trace.h"

namespace zeb {

TzebOEExplorer::TzebOEExplorer(TzebOEApplication* OEApplication)
    : oeApplication_(OEApplication),
      selection_(vcl::Create<TzebOESelection>(OEApplication, this)),
      toolbars_(vcl::Create<TzebOEExplorerToolbars>(OEApplication)) {}

// The module's main-window bars go with the explorer: the menu bar, then the toolbars through their list.
TzebOEExplorer::~TzebOEExplorer() {
  vcl::FreeAndNil(menubar_);
  toolbars_.reset();
  selection_.reset();
  oeApplication_ = nullptr;
}

// A throw leaving this noexcept method would end the program, so a failing API call is turned into
// 0, the same answer as with no application or no API.
LONG TzebOEExplorer::WindowHandle() const noexcept {
  try {
    oeapi::TOEAPIObj* api = oeApplication_ ? oeApplication_->OEAPIObj() : nullptr;
    if (!api) return 0;
    LONG handle = 0;
    api->GetMainWindowHandle(handle);
    return handle;
  } catch (...) {
    return 0;
  }
}

TzebOEFolder* TzebOEExplorer::CurrentFolder() const {
  oeapi::TOEAPIObj* api = oeApplication_ ? oeApplication_->OEAPIObj() : nullptr;
  // The API is tested before the id is read, because CurrentFolderId answers 0 without it and that
  // 0 would then be looked up like a real id.
  return api ? FolderWithId(CurrentFolderId()) : nullptr;
}

LONG TzebOEExplorer::CurrentFolderId() const {
  oeapi::TOEAPIObj* api = oeApplication_ ? oeApplication_->OEAPIObj() : nullptr;
  LONG id = 0;
  if (api) api->GetCurrentFolderID(id);
  return id;
}

TzebOEFolder* TzebOEExplorer::FolderWithId(LONG id) const {
  // An id of -1 passes and goes to the folder list's lookup; -2 and lower are turned away here.
  if (id < -1 || !oeApplication_) return nullptr;
  TzebOEFolders* folders = oeApplication_->Folders();
  return folders ? folders->FindById(id) : nullptr;
}

// The explorer's own handler runs first, then the module's TzebOEEvents components in component
// order. Without a module the own handler is still called.
void TzebOEExplorer::Raise(const char* name, const vcl::TNotifyEvent& own, Raiser raiseOnEvents) {
  TraceScope trace(name);
  model::RaiseGuarded(oeApplication_, own, this);
  TzebOECOMAddInModule* module = model::ModuleOf(oeApplication_);
  if (!module) return;
  // The count is read again on each pass, so a handler that adds or removes components does not
  // leave the loop with a stale limit.
  for (int i = 0; i < module->ComponentCount(); ++i)
    if (auto* events = dynamic_cast<TzebOEEvents*>(module->Components(i))) raiseOnEvents(events, this);
}

void TzebOEExplorer::DoExplorerActivate() {
  Raise("TzebOEExplorer.DoExplorerActivate", onExplorerActivate_,
        [](vcl::TObject* events, vcl::TObject* sender) {
          // The cast holds because Raise passes on just the pointers its dynamic_cast accepted as
          // TzebOEEvents; the same goes for the two events below.
          static_cast<TzebOEEvents*>(events)->DoExplorerActivate(sender);
        });
}

void TzebOEExplorer::DoExplorerDeactivate() {
  Raise("TzebOEExplorer.DoExplorerDeactivate", onExplorerDeactivate_,
        [](vcl::TObject* events, vcl::TObject* sender) {
          static_cast<TzebOEEvents*>(events)->DoExplorerDeactivate(sender);
        });
}

void TzebOEExplorer::DoSelectionChange() {
  Raise("TzebOEExplorer.DoSelectionChange", onSelectionChange_,
        [](vcl::TObject* events, vcl::TObject* sender) {
          static_cast<TzebOEEvents*>(events)->DoSelectionChange(sender);
        });
}

}  // namespace zeb
