// winsim: loading libraries by path (LoadLibrary, FreeLibrary, GetProcAddress) on top of dlopen.
#include <dlfcn.h>

#include "codepage.h"
#include "com_internal.h"
#include "winsim/kernel.h"

namespace {
// Maps library loading, unloading and symbol lookup onto the dynamic linker, turning failures into
// a null or FALSE answer plus a last-error code. Both LoadLibrary variants pass a byte path
// through Load, and the handle it returns is the one that FreeLibrary gives to dlclose and
// GetProcAddress to dlsym.
HMODULE Load(const std::string& path) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = winsim::com::OpenLibrary(path);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(handle);
}
}  // namespace

WINSIM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  // Building the string can throw, and no exception may leave this C-style call. A null name
  // becomes an empty one, which Load refuses.
  try {
    return Load(lpLibFileName ? lpLibFileName : "");
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

WINSIM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  try {
    // The wide name is converted to UTF-8, while the ANSI variant passes its bytes on unchanged.
    return Load(lpLibFileName ? winsim::cp::WideToUtf8(lpLibFileName) : "");
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

WINSIM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  // dlclose answers 0 on success; null is caught before it gets there.
  if (!hLibModule || dlclose(hLibModule) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

WINSIM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!hModule || !lpProcName) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Libraries here export by name only: an ordinal (a value below 0x10000) finds nothing.
  void* symbol = reinterpret_cast<uintptr_t>(lpProcName) < 0x10000 ? nullptr : dlsym(hModule, lpProcName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}
