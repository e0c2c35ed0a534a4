// winsim: type libraries and the automation interfaces around them (oleaut32 subset).
// Owned by the COM runtime; declarations follow the documented vtable order. Methods the emulation does not
// support answer E_NOTIMPL.
#pragma once

#include "winsim/com.h"

// Describes COM types at run time and calls through those descriptions, and also declares error
// and picture objects. An ITypeLib comes from a path or a registration and hands out an ITypeInfo
// by index or GUID, which DispGetIDsOfNames and DispInvoke then use to turn a name into an id and
// an id into a call. Attribute structs are lent by the object that filled them and go back through
// its matching Release method. The order of the virtual methods is the binary contract, so none
// may be moved, inserted or dropped.
typedef DWORD HREFTYPE;
#ifndef TYPE_E_WRONGTYPEKIND
#define TYPE_E_WRONGTYPEKIND ((HRESULT)0x8002802AL)
#endif
// Stands for "no member"; ITypeInfo::GetDocumentation takes it as a request for the texts of the
// type itself.
#define MEMBERID_NIL DISPID_UNKNOWN

// The values count up from 0, so TKIND_INTERFACE is 3, TKIND_DISPATCH 4 and TKIND_COCLASS 5.
// winsim::TypeKind orders its own values differently (Interface is 0), so going from one to the
// other needs a mapping, not a cast.
enum TYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
};

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum LIBFLAGS {
  LIBFLAG_FRESTRICTED = 0x1,
  LIBFLAG_FCONTROL = 0x2,
  LIBFLAG_FHIDDEN = 0x4,
  LIBFLAG_FHASDISKIMAGE = 0x8
};

// Bits for TYPEATTR::wTypeFlags. A dual, automation-compatible, dispatchable interface carries
// 0x40 | 0x100 | 0x1000 = 0x1140. winsim::TypeFlag repeats some of these numbers as literals, so
// the two lists have to stay equal.
enum TYPEFLAGS {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
  TYPEFLAG_FREPLACEABLE = 0x800,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FREVERSEBIND = 0x2000,
  TYPEFLAG_FPROXY = 0x4000
};

// Describes one interface of a coclass. FSOURCE marks an interface the class calls on its clients
// instead of implementing, so 0x1 | 0x2 = 0x3 marks the default event interface.
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

// Single bits rather than a sequence, matching the DISPATCH_* flags passed as wFlags. A caller
// that accepts either a method or a property read passes 1 | 2 = 3.
enum INVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
};

enum REGKIND { REGKIND_DEFAULT = 0, REGKIND_REGISTER = 1, REGKIND_NONE = 2 };

struct ARRAYDESC;
// vt decides which union member is valid: lptdesc for VT_PTR and VT_SAFEARRAY, lpadesc for
// VT_CARRAY, hreftype for VT_USERDEFINED. For a simple type such as VT_I4 none of them may be
// read. Pointers nest, so a pointer to a pointer is a chain of two VT_PTR descriptions.
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;
    ARRAYDESC* lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
};

struct IDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
};

// Filled by ITypeInfo::GetTypeAttr. The counts bound the index arguments of the other methods:
// cFuncs for GetFuncDesc, cVars for GetVarDesc, cImplTypes for GetRefTypeOfImplType and
// GetImplTypeFlags.
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  // Measured in bytes, not slots: seven entries of 8-byte pointers give 56.
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  // Meaningful only when typekind is TKIND_ALIAS.
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};
typedef TYPEATTR* LPTYPEATTR;

// guid, version and lcid together identify a library, and they are the same parts that
// LoadRegTypeLib and UnRegisterTypeLib take as arguments.
struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};
typedef TLIBATTR* LPTLIBATTR;

// Function and variable descriptions are not produced by the emulation (GetFuncDesc / GetVarDesc answer
// E_NOTIMPL); the types exist for the signatures only.
struct FUNCDESC;
struct VARDESC;
// Left incomplete, so a caller can hold the pointer from GetTypeComp but can't call through it
// with this header alone.
struct ITypeComp;

// IUnknown's three methods come first, which puts GetTypeAttr in slot 3 and Invoke in slot 11.
struct ITypeInfo : IUnknown {
  // Each successful call needs a ReleaseTypeAttr on the same ITypeInfo, made before the last
  // reference to that object is given up.
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                             UINT* pcNames) = 0;
  // First half of the walk to a base or implemented interface: the index gives a reference handle,
  // and GetRefTypeInfo on the same ITypeInfo turns the handle into the other type's ITypeInfo.
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  // The first name is the member and further names are its parameters, so pMemId needs room for
  // cNames ids.
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  // pvInstance has to be a pointer to the very interface described here. The member is reached by
  // slot number, so another interface of the same object would run an unrelated function.
  virtual HRESULT STDMETHODCALLTYPE Invoke(void* pvInstance, MEMBERID memid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                                BSTR* pBstrName, WORD* pwOrdinal) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
  // pIndex receives the position that ITypeLib::GetTypeInfo takes to reach this type again.
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) = 0;

 protected:
  // Protected, so deleting through an interface pointer doesn't compile and Release stays the way
  // to let go. It is also non-virtual on purpose: a virtual destructor would add vtable entries
  // that the COM layout doesn't have.
  ~ITypeInfo() = default;
};
__CRT_UUID_DECL(ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct ITypeLib : IUnknown {
  // Returns the count itself, not an HRESULT; valid indexes run from 0 to count - 1.
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
  // The index is signed because -1 asks for the texts of the library itself.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
  // The buffer is not const because a match may be rewritten to the library's own casing, so it
  // must be writable and not a literal.
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  // pcFound works both ways: on entry the room in ppTInfo and rgMemId, on return the number of
  // matches stored.
  virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                                             MEMBERID* rgMemId, USHORT* pcFound) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;

 protected:
  ~ITypeLib() = default;
};
__CRT_UUID_DECL(ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// Error objects: one per thread, set by a server before it returns a failure and read by its caller.
struct IErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};
__CRT_UUID_DECL(IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19)

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};
__CRT_UUID_DECL(ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19)

struct ISupportErrorInfo : IUnknown {
  // Answers S_OK for yes and S_FALSE for no. Both pass SUCCEEDED, so compare with S_OK.
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
__CRT_UUID_DECL(ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19)

WINSIM_API HRESULT WINAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// S_FALSE and a null result when the thread has no error object; taking it clears it.
WINSIM_API HRESULT WINAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// Starts the server's sequence: fill the new object through its setters, query it for IErrorInfo,
// pass that to SetErrorInfo, then return the failing HRESULT.
WINSIM_API HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo);

// Dispatch through type information. A member described with its vtable slot and parameter kinds
// (winsim/typelib_desc.h) is called through the object's vtable, with the arguments coerced to those kinds
// and a failing HRESULT reported as DISP_E_EXCEPTION; a member known by name and id only answers E_NOTIMPL;
// an unknown name or id DISP_E_UNKNOWNNAME / DISP_E_MEMBERNOTFOUND.
WINSIM_API HRESULT WINAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames,
                                            DISPID* rgdispid);
// DISPPARAMS holds the arguments last first: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a.
// puArgErr receives an index into that reversed array.
WINSIM_API HRESULT WINAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags,
                                     DISPPARAMS* pparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo,
                                     UINT* puArgErr);

// Type libraries. A path names a library exporting WinsimTypeLibrary (winsim/typelib_desc.h), optionally
// followed by "\N" for resource N (default 1).
WINSIM_API HRESULT WINAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
WINSIM_API HRESULT WINAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// Finds the library by its registered identity instead of a path, so it depends on an earlier
// registration.
WINSIM_API HRESULT WINAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                         ITypeLib** pptlib);
WINSIM_API HRESULT WINAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
WINSIM_API HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                            SYSKIND syskind);

// Picture objects (olectl): a bitmap or icon handle behind IPicture and its automation face IPictureDisp.
typedef UINT OLE_HANDLE;
// HIMETRIC units are 0.01 mm, 2540 to the inch: 96 pixels at 96 dpi measure 2540.
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
struct RECT;
struct IStream;

// PICTDESC::picType is unsigned and holds this as 0xFFFFFFFF, while get_Type reports it through a
// signed SHORT as -1.
#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4

#define DISPID_PICT_HANDLE 0
#define DISPID_PICT_HPAL 2
#define DISPID_PICT_TYPE 3
#define DISPID_PICT_WIDTH 4
#define DISPID_PICT_HEIGHT 5

// picType selects the union member: bmp for PICTYPE_BITMAP, wmf for PICTYPE_METAFILE, icon for
// PICTYPE_ICON, emf for PICTYPE_ENHMETAFILE. Reading another member reinterprets its bytes.
struct PICTDESC {
  UINT cbSizeofstruct;  // sizeof(PICTDESC)
  UINT picType;         // PICTYPE_*
  union {
    struct {
      HBITMAP hbitmap;
      HPALETTE hpal;
    } bmp;
    struct {
      HANDLE hmeta;
      int xExt;
      int yExt;
    } wmf;
    struct {
      HICON hicon;
    } icon;
    struct {
      HANDLE hemf;
    } emf;
  };
};
typedef PICTDESC* LPPICTDESC;

struct IPicture : IUnknown {
  // OLE_HANDLE has 32 bits even where pointers have 64. The value survives because handles are
  // kept below 2^31 (winsim/types.h).
  virtual HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* phPal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) = 0;
  // The target rectangle is in the units of hDC, the source in HIMETRIC with y growing upwards. To
  // draw a whole picture upright, callers pass its height as ySrc and the negated height as cySrc.
  virtual HRESULT STDMETHODCALLTYPE Render(HDC hDC, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                                           OLE_YSIZE_HIMETRIC cySrc, const RECT* pRcWBounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE hPal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurDC(HDC* phDC) = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectPicture(HDC hDCIn, HDC* phDCOut, OLE_HANDLE* phBmpOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* pKeep) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) = 0;
  virtual HRESULT STDMETHODCALLTYPE PictureChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* pStream, BOOL fSaveMemCopy, LONG* pCbSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* pDwAttr) = 0;

 protected:
  ~IPicture() = default;
};
__CRT_UUID_DECL(IPicture, 0x7BF80980, 0xBF32, 0x101A, 0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB)

// Properties through IDispatch: Handle, hPal, Type, Width, Height (DISPID_PICT_*), read only here.
struct IPictureDisp : IDispatch {
 protected:
  ~IPictureDisp() = default;
};
__CRT_UUID_DECL(IPictureDisp, 0x7BF80981, 0xBF32, 0x101A, 0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB)

// Makes a picture object of a bitmap or icon handle (or an uninitialised one for a null description). With
// fOwn the picture deletes the handle (DeleteObject / DestroyIcon) when its last reference goes.
WINSIM_API HRESULT WINAPI OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn,
                                                   LPVOID* lplpvObj);
