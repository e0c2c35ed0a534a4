// winsim type libraries: what the ITypeInfo implementation shares with the member invocation (not exported).
#pragma once

#include "winsim/oleauto.h"
#include "winsim/typelib_desc.h"

namespace winsim::com {

// Calls a described member of `instance` (an interface pointer whose vtable the member describes).
HRESULT InvokeMember(void* instance, const MemberDescription& member, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argError);

}  // namespace winsim::com
