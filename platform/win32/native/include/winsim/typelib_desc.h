// winsim: the native stand-in for a compiled type library: a constant description that a library exports.
// A library provides its type library resource N by exporting
//   extern "C" const winsim::TypeLibDescription* WinsimTypeLibrary(int index);
// which answers the description for resource number `index` (1 = TYPELIB 1) or nullptr. LoadTypeLib on the
// library's path (optionally followed by "\N") returns an ITypeLib over that description. The description
// must stay valid while the library is loaded (static constant data is the usual choice).
#pragma once

#include <span>

#include "winsim/com.h"

namespace winsim {

enum class TypeKind {
  Interface,  // a vtable interface (TKIND_INTERFACE)
  Dispatch,   // a dispatch interface; with TypeFlag::Dual also a vtable interface (TKIND_DISPATCH)
  CoClass,    // a creatable class and the interfaces it implements (TKIND_COCLASS)
};

// Values are the TYPEFLAG_* bits of oleauto.h, so they can be or-ed straight into TYPEATTR::wTypeFlags.
namespace TypeFlag {
inline constexpr WORD CanCreate = 0x0002;
inline constexpr WORD Hidden = 0x0010;
inline constexpr WORD Dual = 0x0040;
inline constexpr WORD NonExtensible = 0x0080;
inline constexpr WORD OleAutomation = 0x0100;
inline constexpr WORD Dispatchable = 0x1000;
}  // namespace TypeFlag

// IMPLTYPEFLAG_* bits.
namespace ImplFlag {
inline constexpr INT Default = 0x1;
inline constexpr INT Source = 0x2;
}  // namespace ImplFlag

struct MemberDescription {
  DISPID id;
  const char16_t* name;
  const char16_t* helpString = nullptr;
  // How ITypeInfo::Invoke (and so DispInvoke) calls the member through the object's vtable. Without a slot
  // the member is known by name and id only and Invoke answers E_NOTIMPL.
  WORD invokeKind = 1;    // INVOKE_FUNC, INVOKE_PROPERTYGET or INVOKE_PROPERTYPUT
  short vtableSlot = -1;  // vtable index (IUnknown's 3 and IDispatch's 4 come first: 7 = first)
  std::span<const VARTYPE> params = {};  // [in] parameters in declaration order: VT_I2, VT_I4, VT_INT,
                                         // VT_UI1, VT_UI4, VT_BOOL, VT_BSTR, VT_DISPATCH, VT_UNKNOWN
  VARTYPE result = 0;                    // type of the [out, retval] parameter (the kinds above or
                                         // VT_VARIANT), 0 (VT_EMPTY) for none
};

// An interface a coclass implements, or the base of an interface. Resolved by GUID within the same
// library; IUnknown and IDispatch resolve to the built-in OLE automation library.
struct ImplementedType {
  GUID iid;
  INT flags = 0;  // ImplFlag bits (coclasses)
};

struct TypeDescription {
  TypeKind kind;
  GUID guid;
  const char16_t* name;
  const char16_t* helpString = nullptr;
  WORD flags = 0;  // TypeFlag bits
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  // Coclass: the implemented interfaces. Interface / dispatch: the base; when empty, IDispatch for dispatch
  // and dual interfaces and IUnknown otherwise.
  std::span<const ImplementedType> implemented = {};
  std::span<const MemberDescription> members = {};
};

struct TypeLibDescription {
  GUID libid;
  const char16_t* name;
  const char16_t* helpString = nullptr;
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  LCID lcid = 0;
  WORD libFlags = 0;  // LIBFLAG_* bits
  std::span<const TypeDescription> types = {};
};

// The signature of the export described above.
using TypeLibraryExport = const TypeLibDescription* (*)(int index);
inline constexpr const char* kTypeLibraryExportName = "WinsimTypeLibrary";

}  // namespace winsim
