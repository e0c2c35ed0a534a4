// TzebOECOMAddInModule: the base of an add-in, a data module with its name, registration choice,
// lifecycle events and error report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/DataModule.h"
#include "vcl/Events.h"
#include "vcl/SysUtils.h"

namespace zeb {

class TzebOEApplication;

// A key pressed with a modifier, as the keyboard hook reports it.
struct TzebOEKeyInfo {
  bool Ctrl;
  bool Alt;
  bool Shift;
  bool Handled;     // false on entry; true swallows the key
  int32_t KeyData;  // the keystroke flags word of the key event
  int32_t VirtualKey;
};

using TzebOEError = vcl::TMethodPtr<void(const vcl::Exception& E, bool& Handled)>;
using TzebOEKeyDownEvent = vcl::TMethodPtr<void(vcl::TObject* Sender, TzebOEKeyInfo& KeyInfo)>;

class TzebOECOMAddInModule : public vcl::TDataModule {
  VCL_CLASS(TzebOECOMAddInModule, vcl::TDataModule)
 public:
  explicit TzebOECOMAddInModule(vcl::TComponent* owner);
  ~TzebOECOMAddInModule() override;

  const std::string& AddinName() const noexcept { return addinName_; }
  void SetAddinName(const std::string& value) { addinName_ = value; }
  bool RegisterForAllUsers() const noexcept { return registerForAllUsers_; }
  void SetRegisterForAllUsers(bool value) noexcept { registerForAllUsers_ = value; }
  // The application object while OEAPI is initialised; nullptr before and after.
  TzebOEApplication* OEApplication() const noexcept { return oeApplication_.get(); }
  bool IsWindowsMail() const noexcept { return isWindowsMail_; }
  void SetIsWindowsMail(bool value) noexcept { isWindowsMail_ = value; }

  const vcl::TNotifyEvent& OnAfterAddinRegister() const noexcept { return onAfterAddinRegister_; }
  void SetOnAfterAddinRegister(const vcl::TNotifyEvent& e) { onAfterAddinRegister_ = e; }
  const vcl::TNotifyEvent& OnBeforeAddinUnregister() const noexcept { return onBeforeAddinUnregister_; }
  void SetOnBeforeAddinUnregister(const vcl::TNotifyEvent& e) { onBeforeAddinUnregister_ = e; }
  const vcl::TNotifyEvent& OnAddinInitialize() const noexcept { return onAddinInitialize_; }
  void SetOnAddinInitialize(const vcl::TNotifyEvent& e) { onAddinInitialize_ = e; }
  const vcl::TNotifyEvent& OnAddinStartupComplete() const noexcept { return onAddinStartupComplete_; }
  void SetOnAddinStartupComplete(const vcl::TNotifyEvent& e) { onAddinStartupComplete_ = e; }
  const vcl::TNotifyEvent& OnAddinBeginShutdown() const noexcept { return onAddinBeginShutdown_; }
  void SetOnAddinBeginShutdown(const vcl::TNotifyEvent& e) { onAddinBeginShutdown_ = e; }
  const vcl::TNotifyEvent& OnAddinFinalize() const noexcept { return onAddinFinalize_; }
  void SetOnAddinFinalize(const vcl::TNotifyEvent& e) { onAddinFinalize_ = e; }
  const TzebOEError& OnError() const noexcept { return onError_; }
  void SetOnError(const TzebOEError& e) { onError_ = e; }
  const TzebOEKeyDownEvent& OnKeyDown() const noexcept { return onKeyDown_; }
  void SetOnKeyDown(const TzebOEKeyDownEvent& e) { onKeyDown_ = e; }

  // OEAPI is initialised: creates and starts the application object.
  void DoInitOEAPI();
  // OEAPI shuts down: stops and frees the application object.
  void DoShutdownOEAPI();
  // Reports an exception that an add-in handler raised.
  void DoError(const vcl::Exception& E);

  void DoAfterAddinRegister();
  void DoBeforeAddinUnregister();
  void DoAddinInitialize();
  void DoAddinStartupComplete();
  void DoAddinBeginShutdown();
  void DoAddinFinalize();

  // A module freed while its application object runs stops that object first, while the whole module
  // (handlers of the derived class included) still exists.
  void BeforeDestruction() override;

  static void DescribeClass(vcl::TClassBuilder<TzebOECOMAddInModule>& c);

 private:
  void Fire(const vcl::TNotifyEvent& event);

  std::string addinName_;
  std::unique_ptr<TzebOEApplication> oeApplication_;
  bool isWindowsMail_ = false;
  bool registerForAllUsers_ = false;
  vcl::TNotifyEvent onAfterAddinRegister_;
  vcl::TNotifyEvent onBeforeAddinUnregister_;
  vcl::TNotifyEvent onAddinInitialize_;
  vcl::TNotifyEvent onAddinStartupComplete_;
  vcl::TNotifyEvent onAddinBeginShutdown_;
  vcl::TNotifyEvent onAddinFinalize_;
  TzebOEError onError_;
  TzebOEKeyDownEvent onKeyDown_;
};

}  // namespace zeb
