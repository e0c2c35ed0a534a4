// IDispatch through a type description: loading it from the module's type library, and the standard
// name lookup and invocation of the automation runtime.
#include "qp/com/dispatch.h"

#include "qp/com/server.h"
#include "qp/com/strings.h"

namespace qp::com {

HRESULT LoadModuleTypeInfo(REFIID iid, ITypeInfo** typeInfo) noexcept {
  if (!typeInfo) return E_POINTER;
  *typeInfo = nullptr;
  return ComBoundary([&] {
    const std::u16string path = ThisModuleFileNameW();
    if (path.empty()) return TYPE_E_CANTLOADLIBRARY;
    ComPtr<ITypeLib> library;
    QP_RETURN_IF_FAILED(LoadTypeLib(Ole(path), library.put()));
    return library->GetTypeInfoOfGuid(iid, typeInfo);
  });
}

namespace details {
HRESULT DispatchGetIDsOfNames(ITypeInfo* typeInfo, LPOLESTR* names, UINT count, DISPID* ids) noexcept {
  return DispGetIDsOfNames(typeInfo, names, count, ids);
}

HRESULT DispatchInvoke(void* instance, ITypeInfo* typeInfo, DISPID member, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) noexcept {
  return DispInvoke(instance, typeInfo, member, flags, params, result, excepInfo, argErr);
}
}  // namespace details

}  // namespace qp::com
