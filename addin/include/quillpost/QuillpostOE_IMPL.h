// TAddInModule: the Quillpost add-in module, built from its stored form forms/TAddInModule.dfm. It gives the
// host one command (menu item, toolbar button, Ctrl+S in the message list) that opens an editable copy of
// the first selected message, follows the copy's window, and shows the about box on the first start.
#pragma once

#include <winapi.h>

#include "quillpost/qpClasses.h"
#include "quillpost/qpOptions.h"
#include "vcl/Timer.h"
#include "zeb/AddInModule.h"
#include "zeb/Controls.h"
#include "zeb/EventsComponent.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"

namespace quillpost {

class TAddInModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TAddInModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TAddInModule(vcl::TComponent* owner);
  ~TAddInModule() override;

  zeb::TzebOEExplorerMenubar* ExplorerMenubar = nullptr;
  zeb::TzebOEEvents* zebOEEvents = nullptr;
  zeb::TzebOEExplorerToolbar* ExplorerToolbar = nullptr;

  // Made at initialisation and freed at finalisation, as are StartupTimer (at start-up) and Properties.
  vcl::TOwned<TOptions> Options;
  zeb::TzebOEMenuItem* SendAgainMenuItem = nullptr;
  zeb::TzebOEToolbarButton* SendAgainButton = nullptr;
  vcl::TOwned<vcl::TTimer> StartupTimer;
  // Not owned: Properties owns every record.
  TQuillpostMailProperty* PendingProperty = nullptr;
  vcl::TOwned<TQuillpostMailPropertyList> Properties;

  void zebOECOMAddInModuleCreate(vcl::TObject* Sender);
  void zebOECOMAddInModuleAddinInitialize(vcl::TObject* Sender);
  void zebOECOMAddInModuleAddinStartupComplete(vcl::TObject* Sender);
  // Polls for the main window's content; raises EInvalidCast for a Sender that is not a timer.
  void OnAfterStartupCompleteTimer(vcl::TObject* Sender);
  void OnRealStartupComplete();
  void zebOECOMAddInModuleAddinFinalize(vcl::TObject* Sender);
  // Leaves Handled false: the module's standard error report is shown.
  void zebOECOMAddInModuleError(const vcl::Exception& E, bool& Handled);
  void zebOEEventsSelectionChange(vcl::TObject* Sender);
  void zebOEEventsNewInspector(vcl::TObject* Sender, zeb::TzebOEInspector* Inspector);
  void zebOEEventsInspectorClose(vcl::TObject* Sender);
  void zebOEEventsInspectorSend(vcl::TObject* Sender, bool& Cancel);
  void zebOEExplorerToolbar1Controls0Click(vcl::TObject* Sender);
  void ExplorerToolbarControls0Click(vcl::TObject* Sender);
  // Ctrl+S while the message list has the focus runs the command and keeps the key from the host.
  void zebOEKeyDown(vcl::TObject* Sender, zeb::TzebOEKeyInfo& KeyInfo);

  // Copies the first selected message into its folder and has the host open the copy; nothing while the
  // host is still to open the last copy.
  void SendSelectedAgain();
  // The main window's message list view; 0 when any window on the way is missing.
  HWND FindMessageListView() const;

  static void DescribeClass(vcl::TClassBuilder<TAddInModule>& c);

 private:
  HWND MainWindow() const;
  // Deletes the record's copy from its folder while it is unsent: a copy sent from another window stays.
  void DeleteCopy(const TQuillpostMailProperty& entry);
  // Frees a record (nothing for nullptr), and forgets it as the pending one.
  void Forget(TQuillpostMailProperty* entry);
  // The record bound to the inspector's window; none for a window OEAPI could not name (id 0), which would
  // otherwise match a record still awaiting its window.
  TQuillpostMailProperty* RecordOf(const zeb::TzebOEInspector& inspector) const;

  HWND previousApplicationWindow_ = nullptr;
};

}  // namespace quillpost
