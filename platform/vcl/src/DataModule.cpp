// TDataModule: built from the forms of its classes, then OnCreate; OnDestroy before it goes.
#include "vcl/DataModule.h"

#include "vcl/Events.h"

#include "vcl/FormResources.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"

namespace vcl {

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}

void TDataModule::DescribeClass(TClassBuilder<TDataModule>& c) {
  c.Property("OldCreateOrder", &TDataModule::oldCreateOrder_).Default(false);
  c.Property("OnCreate", &TDataModule::onCreate_);
  c.Property("OnDestroy", &TDataModule::onDestroy_);
}

bool InitInheritedComponent(TComponent& root, const TClassInfo& rootAncestor) {
  // The classes from just below rootAncestor down to root's own class.
  std::vector<TClass> chain;
  for (TClass c = &root.ClassType(); c && c != &rootAncestor; c = c->Parent()) chain.insert(chain.begin(), c);
  bool found = false;
  for (TClass c : chain) {
    const std::optional<std::string> text = FindFormResource(c->Name());
    if (!text) continue;
    // An ancestor's form names the ancestor's class; it is read into this root all the same.
    const std::string formClass = FormClassName(*text);
    if (formClass.empty() || SameText(formClass, root.ClassName())) {
      ReadComponentText(*text, root);
    } else {
      std::string adjusted = *text;
      const size_t at = adjusted.find(formClass);
      adjusted.replace(at, formClass.size(), root.ClassName());
      ReadComponentText(adjusted, root);
    }
    found = true;
  }
  return found;
}

void TDataModule::AfterConstruction() {
  TComponent::AfterConstruction();
  if (!createNew_ && &ClassType() != &TDataModule::StaticClass() && !ComponentState().Contains(csDesigning)) {
    if (!InitInheritedComponent(*this, TDataModule::StaticClass()))
      throw EResNotFound("Resource " + UpperCase(ClassName()) + " not found");
  }
  DoCreate();
}

// OnDestroy first, with every component still there; then the components go.
void TDataModule::BeforeDestruction() {
  if (!destroyed_) {
    destroyed_ = true;
    DoDestroy();
  }
  TComponent::BeforeDestruction();
}

void TDataModule::DoCreate() {
  FireEvent(
      onCreate_, [this](Exception& e) { Application().HandleException(this, e); }, this);
}

void TDataModule::DoDestroy() {
  FireEvent(
      onDestroy_, [this](Exception& e) { Application().HandleException(this, e); }, this);
}

// The module's design size, kept so that a form read and written again keeps it.
void TDataModule::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  DefineIntegerProperty(filer, "Height", designHeight_);
  DefineIntegerProperty(filer, "Width", designWidth_);
  DefineIntegerProperty(filer, "PixelsPerInch", pixelsPerInch_);
}

}  // namespace vcl
