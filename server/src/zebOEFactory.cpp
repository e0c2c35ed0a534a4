// TzebOEFactory: module class, and the OEAPI plug-in list entry around the COM registration.
#include "quillpost/zebOEFactory.h"

#include "vcl/Registry.h"

namespace quillpost {

TzebOEFactory::TzebOEFactory(vcl::TComServer& ComServer, vcl::TComClass AutoClass, const CLSID& ClassID,
                             vcl::TComponentClass ModuleClass)
    : vcl::TAutoObjectFactory(ComServer, AutoClass, ClassID, vcl::ciMultiInstance, vcl::tmApartment),
      moduleClass_(ModuleClass) {}

vcl::TOwned<zeb::TzebOECOMAddInModule> TzebOEFactory::CreateModule() const {
  vcl::TOwned<vcl::TComponent> component = moduleClass_->Create(nullptr);
  auto* module = vcl::As<zeb::TzebOECOMAddInModule>(component.get());
  component.release();
  return vcl::TOwned<zeb::TzebOECOMAddInModule>(module);
}

std::string TzebOEFactory::PluginValueName(const std::string& addinName) const {
  return addinName + " (" + ProgID() + ")";
}

void TzebOEFactory::UpdateRegistry(bool Register) {
  if (Register) {
    vcl::TAutoObjectFactory::UpdateRegistry(true);
    RegisterAddin();
  } else {
    UnregisterAddin();
    vcl::TAutoObjectFactory::UpdateRegistry(false);
  }
}

void TzebOEFactory::RegisterAddin() {
  vcl::TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  // A temporary module, freed when the step ends.
  auto module = CreateModule();
  if (module->RegisterForAllUsers()) registry.SetRootKey(HKEY_LOCAL_MACHINE);
  // A key that cannot be opened (HKEY_LOCAL_MACHINE without rights) is skipped without a word.
  if (registry.OpenKey(kOEAPIPluginsKey, true)) {
    registry.WriteString(PluginValueName(module->AddinName()), ProgID());
    registry.CloseKey();
  }
  module->DoAfterAddinRegister();
}

void TzebOEFactory::UnregisterAddin() {
  vcl::TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  auto module = CreateModule();
  module->DoBeforeAddinUnregister();
  if (module->RegisterForAllUsers()) registry.SetRootKey(HKEY_LOCAL_MACHINE);
  // The key stays, even empty: other plug-ins' values live there too.
  if (registry.KeyExists(kOEAPIPluginsKey) && registry.OpenKey(kOEAPIPluginsKey, false)) {
    const std::string name = PluginValueName(module->AddinName());
    if (registry.ValueExists(name)) registry.DeleteValue(name);
    registry.CloseKey();
  }
}

}  // namespace quillpost
