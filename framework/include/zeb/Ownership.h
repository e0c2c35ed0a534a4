// The rule for design-time components of the framework: they belong on an add-in module and nowhere else.
#pragma once

#include "vcl/Classes.h"

namespace zeb {

class TzebOECOMAddInModule;

// Error codes of the refusals.
inline constexpr HRESULT kWrongOwnerError = 30721;      // 0x7801
inline constexpr HRESULT kSecondInstanceError = 30722;  // 0x7802

// Returns owner as the module it must be; raises EOleSysError (code 30721, "The %s class can not be
// contained in the %s class.") naming the component's class and the owner's class or "nil".
TzebOECOMAddInModule* RequireModuleOwner(vcl::TComponent* owner, const vcl::TClassInfo& componentClass);

}  // namespace zeb
