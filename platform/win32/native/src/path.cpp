// winsim: GetShortPathNameA; the emulated file system has no 8.3 names, so a path is its own short form.
#include <cstring>

#include "call_faults.h"

#include "winsim/kernel.h"

WINSIM_API DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
  if (winsim::faults::Files("GetShortPathNameA")) return 0;
  if (!lpszLongPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(lpszLongPath));
  // Like Windows: the size needed, terminator included, when the buffer is too small.
  if (!lpszShortPath || cchBuffer <= length) return length + 1;
  std::memcpy(lpszShortPath, lpszLongPath, length + 1);
  return length;
}
