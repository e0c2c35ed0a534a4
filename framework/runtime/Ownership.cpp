// The owner rule of the framework's design-time components.
#include "zeb/Ownership.h"

#include "vcl/SysUtils.h"
#include "zeb/AddInModule.h"

namespace zeb {

// Returns the component's owner as the add-in module, by reference because null never gets
// through: a missing owner and one of another class both raise EOleSysError naming the two
// classes.
TzebOECOMAddInModule& RequireModuleOwner(const vcl::TComponent& component) {
  vcl::TComponent* owner = component.Owner();
  auto* module = dynamic_cast<TzebOECOMAddInModule*>(owner);
  if (!module)
    throw vcl::EOleSysError(
        vcl::Format("The %s class can not be contained in the %s class.", component.ClassName(),
                    owner ? owner->ClassName() : std::string("nil")),
        kWrongOwnerError, 0);
  return *module;
}

}  // namespace zeb
