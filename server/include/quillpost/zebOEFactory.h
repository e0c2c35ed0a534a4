// TzebOEFactory: the plug-in's class factory. It knows the add-in module class and adds the OEAPI plug-in
// list entry to the class's COM registration.
#pragma once

#include <string>

#include "vcl/ComObj.h"
#include "vcl/System.h"
#include "zeb/AddInModule.h"

namespace quillpost {

// The key under which OEAPI finds its plug-ins, in HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
inline constexpr const char* kOEAPIPluginsKey = "Software\\Nektra\\OEAPI\\Plugins";

class TzebOEFactory : public vcl::TAutoObjectFactory {
 public:
  // ModuleClass: TzebOECOMAddInModule or a descendant, created with no owner.
  TzebOEFactory(vcl::TComServer& ComServer, vcl::TComClass AutoClass, const CLSID& ClassID,
                vcl::TComponentClass ModuleClass);

  vcl::TComponentClass ModuleClass() const noexcept { return moduleClass_; }
  // A new module of ModuleClass, built from its stored form (OnCreate fires), without owner; EInvalidCast
  // when the class is no add-in module.
  vcl::TOwned<zeb::TzebOECOMAddInModule> CreateModule() const;

  // Registration: the COM class keys, then the plug-in list value. Unregistration: the value, then the keys.
  void UpdateRegistry(bool Register) override;
  void RegisterAddin();
  void UnregisterAddin();

  // The plug-in list value's name: the add-in's name, " (", the ProgID and ")".
  std::string PluginValueName(const std::string& addinName) const;

 private:
  vcl::TComponentClass moduleClass_;
};

}  // namespace quillpost
