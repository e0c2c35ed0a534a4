// The kind of a message window: OEAPI reports 1 for a read window and 2 for a compose window.
#pragma once

#include "vcl/System.h"

namespace zeb {

VCL_ENUM(TzebOEInspectorBarType, ibtMailRead, ibtMailCompose);
using TzebOEInspectorBarTypes = vcl::TSet<TzebOEInspectorBarType>;

}  // namespace zeb
