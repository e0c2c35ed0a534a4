// TDataModule: a component container built from the stored form named after its class.
#pragma once

#include "vcl/Classes.h"

namespace vcl {

// Create it with vcl::Create<TMyModule>(owner) (or TClassInfo::Create): after the constructors,
// AfterConstruction reads the forms of its classes (the topmost ancestor's first; a class without a form
// is skipped, but at least one must exist: EResNotFound "Resource <CLASS> not found"), then fires OnCreate.
// An Exception from OnCreate or OnDestroy is handed to Application().HandleException, as the VCL does;
// anything else passes on. OnDestroy fires in BeforeDestruction (TOwned, Free, an owner freeing it).
class TDataModule : public TComponent {
  VCL_CLASS(TDataModule, TComponent)
 public:
  explicit TDataModule(TComponent* owner);

  const TNotifyEvent& OnCreate() const noexcept { return onCreate_; }
  void SetOnCreate(const TNotifyEvent& e) { onCreate_ = e; }
  const TNotifyEvent& OnDestroy() const noexcept { return onDestroy_; }
  void SetOnDestroy(const TNotifyEvent& e) { onDestroy_ = e; }
  bool OldCreateOrder() const noexcept { return oldCreateOrder_; }
  void SetOldCreateOrder(bool v) noexcept { oldCreateOrder_ = v; }

  void AfterConstruction() override;
  void BeforeDestruction() override;
  void DefineProperties(TFiler& filer) override;

  static void DescribeClass(TClassBuilder<TDataModule>& c);

 protected:
  virtual void DoCreate();
  virtual void DoDestroy();
  // Skips the forms (what Delphi's CreateNew does): set by CreateNew before AfterConstruction.
  bool createNew_ = false;

 private:
  template <class T, class... Args>
  friend TOwned<T> CreateNew(Args&&... args);

  TNotifyEvent onCreate_;
  TNotifyEvent onDestroy_;
  bool oldCreateOrder_ = false;
  int designWidth_ = 0;
  int designHeight_ = 0;
  int pixelsPerInch_ = 0;
  bool destroyed_ = false;
};

// Creates a data module without reading any form (OnCreate still fires).
template <class T, class... Args>
TOwned<T> CreateNew(Args&&... args) {
  std::unique_ptr<T> object(new T(std::forward<Args>(args)...));
  static_cast<TDataModule*>(object.get())->createNew_ = true;
  object->AfterConstruction();
  return TOwned<T>(object.release());
}

// Reads the forms of root's classes into it (the topmost ancestor below TDataModule first); returns whether
// any was found.
bool InitInheritedComponent(TComponent& root, const TClassInfo& rootAncestor);

}  // namespace vcl
