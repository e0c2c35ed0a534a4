// The owner rule of the framework's design-time components.
#include "zeb/Ownership.h"

#include "vcl/SysUtils.h"
#include "zeb/AddInModule.h"

namespace zeb {

TzebOECOMAddInModule* RequireModuleOwner(vcl::TComponent* owner, const vcl::TClassInfo& componentClass) {
  auto* module = dynamic_cast<TzebOECOMAddInModule*>(owner);
  if (!module)
    throw vcl::EOleSysError(
        vcl::Format("The %s class can not be contained in the %s class.", componentClass.Name(),
                    owner ? owner->ClassName() : std::string("nil")),
        kWrongOwnerError, 0);
  return module;
}

}  // namespace zeb
