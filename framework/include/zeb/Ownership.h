// The rule for design-time components of the framework: they belong on an add-in module and nowhere else.
#pragma once

#include "vcl/Classes.h"

namespace zeb {

class TzebOECOMAddInModule;

// Error codes of the refusals.
inline constexpr HRESULT kWrongOwnerError = 30721;      // 0x7801
inline constexpr HRESULT kSecondInstanceError = 30722;  // 0x7802

// The module that owns `component`. Otherwise raises EOleSysError (code 30721, "The %s class can not be
// contained in the %s class.") naming the component's own class and the owner's class or "nil".
// Call it from AfterConstruction, once the object is whole, so that the name is the most derived class's;
// the creating helpers then free the refused component, which leaves its owner's list. In one line:
//   module_ = &RequireModuleOwner(*this);   // in AfterConstruction, after inherited::AfterConstruction()
TzebOECOMAddInModule& RequireModuleOwner(const vcl::TComponent& component);

}  // namespace zeb
