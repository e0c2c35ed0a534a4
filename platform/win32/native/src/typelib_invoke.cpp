// winsim: ITypeInfo::Invoke for described members: arguments coerced to the described types and passed
// through the object's vtable, the return value handed back as a variant, failures as DISP_E_EXCEPTION.
#include <cstring>

#include "typelib_internal.h"
#include "winsim/ole.h"
#include "winsim/oleauto.h"

namespace winsim::com {
namespace {

// Counts the hidden result pointer too, so a member with a result can take at most five
// parameters. CallSlot has no case beyond six.
constexpr size_t kMaxArguments = 6;

// Every supported kind travels in one integer register of the native calling convention.
bool Scalar(const VARIANT& v, uintptr_t& out) {
  // Signed kinds are sign-extended to the full register: a VT_I2 of -1 becomes all ones, so the
  // callee reads -1 whatever width it looks at. Unsigned kinds are zero-extended. Strings and
  // objects go over as borrowed pointers, so the variant must outlive the call.
  switch (v.vt) {
    case VT_I2:
      out = static_cast<uintptr_t>(static_cast<intptr_t>(v.iVal));
      return true;
    case VT_I4:
      out = static_cast<uintptr_t>(static_cast<intptr_t>(v.lVal));
      return true;
    case VT_INT:
      out = static_cast<uintptr_t>(static_cast<intptr_t>(v.intVal));
      return true;
    case VT_UI1:
      out = v.bVal;
      return true;
    case VT_UI4:
      out = v.ulVal;
      return true;
    case VT_BOOL:
      out = static_cast<uintptr_t>(static_cast<intptr_t>(v.boolVal));
      return true;
    case VT_BSTR:
      out = reinterpret_cast<uintptr_t>(v.bstrVal);
      return true;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      out = reinterpret_cast<uintptr_t>(v.punkVal);
      return true;
    default:
      return false;
  }
}

// VT_VARIANT is accepted here although Scalar refuses it: a result is passed as an address, not as
// a value.
bool IsResultKind(VARTYPE vt) {
  switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI4:
    case VT_BOOL:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_VARIANT:
      return true;
    default:
      return false;
  }
}

// The slot counts from the start of the vtable, and the object itself goes first as the hidden
// this argument. The caller must keep count at six or less, because the default case reads all six
// entries.
HRESULT CallSlot(void* instance, short slot, const uintptr_t* a, size_t count) {
  void* function = (*static_cast<void***>(instance))[slot];
  using U = uintptr_t;
  switch (count) {
    case 0:
      return reinterpret_cast<HRESULT (*)(void*)>(function)(instance);
    case 1:
      return reinterpret_cast<HRESULT (*)(void*, U)>(function)(instance, a[0]);
    case 2:
      return reinterpret_cast<HRESULT (*)(void*, U, U)>(function)(instance, a[0], a[1]);
    case 3:
      return reinterpret_cast<HRESULT (*)(void*, U, U, U)>(function)(instance, a[0], a[1], a[2]);
    case 4:
      return reinterpret_cast<HRESULT (*)(void*, U, U, U, U)>(function)(instance, a[0], a[1], a[2], a[3]);
    case 5:
      return reinterpret_cast<HRESULT (*)(void*, U, U, U, U, U)>(function)(instance, a[0], a[1], a[2], a[3],
                                                                           a[4]);
    default:
      return reinterpret_cast<HRESULT (*)(void*, U, U, U, U, U, U)>(function)(instance, a[0], a[1], a[2],
                                                                              a[3], a[4], a[5]);
  }
}

// The thread's error object, if the member left one, describes the failure.
void FillException(HRESULT hr, EXCEPINFO* info) {
  // GetErrorInfo takes the error object off the thread, so it is fetched even when the caller
  // wants no details; left there, it could be taken for the cause of a later failure.
  IErrorInfo* error = nullptr;
  bool haveError = GetErrorInfo(0, &error) == S_OK && error;
  if (info) {
    // Zeroing first leaves null strings wherever the error object supplies nothing. The strings
    // that are filled in belong to the caller.
    std::memset(info, 0, sizeof *info);
    info->scode = hr;
    if (haveError) {
      error->GetSource(&info->bstrSource);
      error->GetDescription(&info->bstrDescription);
      error->GetHelpFile(&info->bstrHelpFile);
      error->GetHelpContext(&info->dwHelpContext);
    }
  }
  if (haveError) error->Release();
}

}  // namespace

HRESULT InvokeMember(void* instance, const MemberDescription& member, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argError) {
  if (member.vtableSlot < 0) return E_NOTIMPL;  // known by name only
  if (!instance) return E_INVALIDARG;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  bool put = (member.invokeKind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0;
  // The one named argument accepted is the DISPID_PROPERTYPUT label that marks the new value of a
  // property put.
  if (params->cNamedArgs > 0 && !(put && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                                  params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
    return DISP_E_NONAMEDARGS;
  if (params->cArgs != member.params.size()) return DISP_E_BADPARAMCOUNT;
  bool hasResult = member.result != VT_EMPTY;
  size_t count = member.params.size() + (hasResult ? 1 : 0);
  if (count > kMaxArguments || (hasResult && !IsResultKind(member.result))) return E_NOTIMPL;

  VARIANT converted[kMaxArguments];
  // All entries are initialised up front so that clearAll can run at any point, however many
  // arguments have been converted.
  for (VARIANT& v : converted) VariantInit(&v);
  auto clearAll = [&] {
    for (VARIANT& v : converted) VariantClear(&v);
  };
  uintptr_t arguments[kMaxArguments] = {};
  for (size_t i = 0; i < member.params.size(); ++i) {
    // Arguments arrive last first.
    UINT position = params->cArgs - 1 - static_cast<UINT>(i);
    // With three arguments, parameter 0 reads rgvarg[2] and parameter 2 reads rgvarg[0], which is
    // where a property put carries its value. The caller's variants stay unchanged; on failure
    // argError gets the rgvarg index, not the parameter number.
    if (FAILED(VariantChangeType(&converted[i], &params->rgvarg[position], 0, member.params[i]))) {
      clearAll();
      if (argError) *argError = position;
      return DISP_E_TYPEMISMATCH;
    }
    if (!Scalar(converted[i], arguments[i])) {
      clearAll();
      return E_NOTIMPL;
    }
  }
  VARIANT out;
  VariantInit(&out);
  if (hasResult) {
    // Every field of the union starts at its address; a variant result is written whole.
    arguments[member.params.size()] = member.result == VT_VARIANT ? reinterpret_cast<uintptr_t>(&out)
                                                                  : reinterpret_cast<uintptr_t>(&out.llVal);
  }
  // The converted variants still own the strings and objects behind the arguments, so they may be
  // cleared only after this returns.
  HRESULT hr = CallSlot(instance, member.vtableSlot, arguments, count);
  clearAll();
  if (FAILED(hr)) {
    FillException(hr, exception);
    return DISP_E_EXCEPTION;
  }
  // The callee wrote just the bare value into the union, so its kind is added here; a VT_VARIANT
  // result has set its own.
  if (hasResult && member.result != VT_VARIANT) out.vt = member.result;
  // Ownership moves to the caller, whose old contents are overwritten without being cleared. An
  // unwanted result is freed instead.
  if (result)
    *result = out;
  else
    VariantClear(&out);
  return hr;
}

}  // namespace winsim::com
