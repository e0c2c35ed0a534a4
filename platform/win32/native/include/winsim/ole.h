// winsim: COM library functions, COM strings and variants (ole32 and oleaut32 subset).
#pragma once

#include "winsim/com.h"

// Apartments. The emulation has one apartment per thread and counts initialisations.
WINSIM_API HRESULT WINAPI CoInitialize(LPVOID pvReserved);
WINSIM_API HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINSIM_API void WINAPI CoUninitialize();

// Creation goes through HKCR\CLSID\{clsid}\InprocServer32 (dlopen + DllGetClassObject) unless a class
// object of the process was registered with CoRegisterClassObject. A library stays loaded until
// CoFreeUnusedLibraries or the last CoUninitialize finds that its DllCanUnloadNow answers S_OK.
WINSIM_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                           REFIID riid, LPVOID* ppv);
WINSIM_API HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved,
                                           REFIID riid, LPVOID* ppv);
WINSIM_API HRESULT WINAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext,
                                                DWORD flags, LPDWORD lpdwRegister);
WINSIM_API HRESULT WINAPI CoRevokeClassObject(DWORD dwRegister);
WINSIM_API void WINAPI CoFreeUnusedLibraries();

WINSIM_API HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
WINSIM_API HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// The braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case), or a registered ProgID.
WINSIM_API HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
WINSIM_API HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
WINSIM_API HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
WINSIM_API int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
WINSIM_API HRESULT WINAPI CoCreateGuid(GUID* pguid);

WINSIM_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
WINSIM_API void WINAPI CoTaskMemFree(LPVOID pv);

// COM strings: length-prefixed, zero-terminated UTF-16.
WINSIM_API BSTR WINAPI SysAllocString(const OLECHAR* psz);
WINSIM_API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
WINSIM_API BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len);
WINSIM_API INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
WINSIM_API INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
WINSIM_API void WINAPI SysFreeString(BSTR bstrString);
WINSIM_API UINT WINAPI SysStringLen(BSTR pbstr);
WINSIM_API UINT WINAPI SysStringByteLen(BSTR bstr);

// Variants, for the kinds the project passes (empty, integers, booleans, strings, interfaces, by-reference).
#define VARIANT_NOVALUEPROP 0x1
#define VARIANT_ALPHABOOL 0x2
WINSIM_API void WINAPI VariantInit(VARIANTARG* pvarg);
WINSIM_API HRESULT WINAPI VariantClear(VARIANTARG* pvarg);
WINSIM_API HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
WINSIM_API HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                            VARTYPE vt);
