// winsim: process, module, thread, memory and code-page functions (kernel32 and ole32 subset).
#pragma once

#include "winsim/types.h"

WINSIM_API DWORD WINAPI GetLastError();
WINSIM_API void WINAPI SetLastError(DWORD dwErrCode);

// The process image path is a setting (winsim/control.h), e.g. C:\Program Files\Outlook Express\msimn.exe.
// A module handle is the library's dlopen handle; GetModuleFileName of a library answers its
// Windows-style path as registered, or its file path translated to the emulated drive.
WINSIM_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
WINSIM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
WINSIM_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// FROM_ADDRESS: lpModuleName is an address inside the module (a library finds its own handle this way).
// Without UNCHANGED_REFCOUNT the module's reference count goes up and FreeLibrary must follow.
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
WINSIM_API BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
WINSIM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
WINSIM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
WINSIM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
typedef intptr_t(WINAPI* FARPROC)();
WINSIM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

WINSIM_API DWORD WINAPI GetCurrentThreadId();
WINSIM_API DWORD WINAPI GetCurrentProcessId();
WINSIM_API DWORD WINAPI GetTickCount();
WINSIM_API void WINAPI Sleep(DWORD dwMilliseconds);

// Code pages: CP_ACP is Windows-1252 on the emulated system.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
WINSIM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                          int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
WINSIM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                          int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                          LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
WINSIM_API UINT WINAPI GetACP();

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
WINSIM_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// Paths are kept as given: the emulated file system has no 8.3 names, so the short form is the path itself.
WINSIM_API DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
