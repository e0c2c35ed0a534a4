// winsim: the COM and OLE Automation interfaces and data types the project passes across COM.
#pragma once

#include "winsim/types.h"

namespace winsim {
// Interface ids are attached to interface types, as the Windows compilers do with __uuidof.
template <class T>
struct uuid_traits;
// The primary traits template has no definition, so asking for the id of a type without
// __CRT_UUID_DECL fails at compile time. The reference is to a static member and stays valid for
// the whole program.
template <class T>
constexpr const GUID& uuid_of() {
  return uuid_traits<T>::value;
}
}  // namespace winsim

// Takes a type only, not an expression as the Windows compilers also allow.
#define __uuidof(T) ::winsim::uuid_of<T>()
// Same spelling as the mingw-w64 toolchain, so interface declarations are shared by both targets.
#define __CRT_UUID_DECL(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)         \
  template <>                                                                    \
  struct winsim::uuid_traits<type> {                                             \
    static constexpr GUID value = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}; \
  };

typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef WORD VARTYPE;
typedef short VARIANT_BOOL;
typedef double DATE;
// True is -1, with all 16 bits set, so a comparison with 1 or TRUE fails; test against
// VARIANT_FALSE instead.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// VARIANT and the interfaces refer to each other through pointers, so the names have to exist
// before either is defined.
struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct IEnumConnections;
struct IEnumConnectionPoints;
struct IConnectionPoint;
struct IConnectionPointContainer;

typedef IUnknown* LPUNKNOWN;
typedef IDispatch* LPDISPATCH;

// SAFEARRAY is only passed through, never built, by this project.
struct SAFEARRAYBOUND {
  ULONG cElements;
  // The first valid index: a lower bound of 1 with 5 elements covers 1 to 5.
  LONG lLbound;
};
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  // Declared with one element, but a descriptor carries cDims of them in a row, so
  // sizeof(SAFEARRAY) is only enough for one dimension.
  SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  // The flags are combined with an element type: an array of VT_I4 is 0x2003, and a BSTR by
  // reference is 0x4008. Masking the latter with VT_TYPEMASK gives back 8, VT_BSTR.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  // Tells which union member is valid, so it has to be set together with the value and checked
  // before reading.
  VARTYPE vt;
  // The reserved words fill the first eight bytes, which puts the union at offset 8.
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    // Assigning a VARIANT copies only this pointer, not the string. Two such copies must not both
    // free it; the same care applies to interface references.
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    // The pointer members go with VT_BYREF. They refer to storage of the caller, which a callee
    // can write to in order to return a value and must not free as its own.
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    INT* pintVal;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

struct DISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order: the last argument comes first
  // Names the first cNamedArgs entries of rgvarg. In a property assignment the new value is passed
  // this way, under DISPID_PROPERTYPUT.
  DISPID* rgdispidNamedArgs;
  // Counts named and positional arguments together. With three positional arguments, the first
  // parameter is rgvarg[cArgs - 1], which is rgvarg[2].
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  // The receiver of a filled structure owns its three strings and has to free them.
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  // When this is set, the caller has to run it before reading the texts, which the callee has put
  // off filling in.
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};
typedef EXCEPINFO* LPEXCEPINFO;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
// These are bits, and a caller may combine them: 0x3 asks for a method or a property read where
// its syntax cannot tell the two apart.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define REGCLS_MULTI_SEPARATE 2

#define COINIT_APARTMENTTHREADED 0x2
// The value is zero, so it cannot be tested with a bit mask; it is the absence of
// COINIT_APARTMENTTHREADED.
#define COINIT_MULTITHREADED 0x0

// The interfaces. Method order is the documented vtable order.
struct IUnknown {
  // A pointer returned here carries its own reference, which the caller has to release.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // Protected, so nobody can delete an object through an interface pointer; lifetime goes through
  // Release. It is deliberately not virtual: a virtual destructor would add vtable entries and
  // shift the methods of derived interfaces out of their COM positions.
  ~IUnknown() = default;
};
__CRT_UUID_DECL(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
__CRT_UUID_DECL(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // The first name is the member and any others are names of its parameters, so one call covers
  // one member only.
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                  DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};
__CRT_UUID_DECL(IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct CONNECTDATA {
  IUnknown* pUnk;
  // The value Advise gave out for this connection, and the one Unadvise needs to end it.
  DWORD dwCookie;
};
typedef CONNECTDATA* LPCONNECTDATA;

struct IEnumConnections : IUnknown {
  // Can deliver fewer entries than asked for, so read only as many as pcFetched reports. Each
  // delivered pUnk is a reference the caller releases.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** ppEnum) = 0;

 protected:
  ~IEnumConnections() = default;
};
__CRT_UUID_DECL(IEnumConnections, 0xB196B287, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07)

struct IConnectionPoint : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  // The connection point keeps a reference to the sink until Unadvise gets the cookie. A sink that
  // also holds the source forms a cycle that only Unadvise breaks.
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;

 protected:
  ~IConnectionPoint() = default;
};
__CRT_UUID_DECL(IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07)

struct IEnumConnectionPoints : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};
__CRT_UUID_DECL(IEnumConnectionPoints, 0xB196B285, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D,
                0x07)

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  // The id is that of the event interface the object calls on its sinks, not of one the object
  // implements itself.
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};
__CRT_UUID_DECL(IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34,
                0x1D, 0x07)

// ITypeInfo, ITypeLib, IErrorInfo, IPicture and the other automation interfaces: winsim/oleauto.h.
