// TypeInfoDispatch<I>: IDispatch of a dual interface answered from the module's own type library.
#pragma once

#include <winapi.h>

#include "qp/com/com_ptr.h"
#include "qp/com/result.h"

namespace qp::com {

// The type description of interface iid from the type library of the module this code is linked into
// (LoadTypeLib on ThisModuleFileNameW(), GetTypeInfoOfGuid). Returns its failure status.
HRESULT LoadModuleTypeInfo(REFIID iid, ITypeInfo** typeInfo) noexcept;

namespace details {
inline bool IsNullGuid(REFGUID id) noexcept {
  return IsEqualGUID(id, GUID{});
}
HRESULT DispatchGetIDsOfNames(ITypeInfo* typeInfo, LPOLESTR* names, UINT count, DISPID* ids) noexcept;
HRESULT DispatchInvoke(void* instance, ITypeInfo* typeInfo, DISPID member, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) noexcept;
}  // namespace details

// Entry for a ComObject interface table: ComObject<Derived, TypeInfoDispatch<IMyDual>>. Implements the four
// IDispatch methods of I through I's type description (loaded on first use, held per object); the dual
// interface's own methods remain Derived's. Derived may override LoadTypeInfo to take it from elsewhere.
// An object with two dual interfaces lists TypeInfoDispatch<I1> and TypeInfoDispatch<I2>: each answers the
// IDispatch slots of its own interface; QueryInterface(IDispatch) gives the first.
template <class I>
class TypeInfoDispatch : public I {
 public:
  using ComInterface = I;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo) override {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    QP_RETURN_IF_FAILED(EnsureTypeInfo());
    typeInfo_.copy_to(typeInfo);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!details::IsNullGuid(riid)) return DISP_E_UNKNOWNINTERFACE;
    QP_RETURN_IF_FAILED(EnsureTypeInfo());
    return details::DispatchGetIDsOfNames(typeInfo_.get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    if (!details::IsNullGuid(riid)) return DISP_E_UNKNOWNINTERFACE;
    QP_RETURN_IF_FAILED(EnsureTypeInfo());
    return details::DispatchInvoke(static_cast<I*>(this), typeInfo_.get(), member, flags, params, result,
                                   excepInfo, argErr);
  }

 protected:
  TypeInfoDispatch() = default;
  ~TypeInfoDispatch() = default;

  // iid is I's id: an object with several dual interfaces overrides this once for all of them.
  virtual HRESULT LoadTypeInfo(REFIID iid, ITypeInfo** typeInfo) noexcept {
    return LoadModuleTypeInfo(iid, typeInfo);
  }

 private:
  HRESULT EnsureTypeInfo() noexcept {
    if (typeInfo_) return S_OK;
    return LoadTypeInfo(__uuidof(I), typeInfo_.put());
  }

  ComPtr<ITypeInfo> typeInfo_;
};

}  // namespace qp::com
