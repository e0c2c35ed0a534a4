// winsim: the shell's special folders (shell32 subset).
#pragma once

#include "winsim/types.h"

#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

// The folders of the emulated user "User" on drive C:, for example CSIDL_LOCAL_APPDATA
// "C:\Users\User\AppData\Local"; CSIDL_FLAG_CREATE creates a missing folder. pszPath holds MAX_PATH
// characters. Other folder ids answer E_INVALIDARG.
WINSIM_API HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
WINSIM_API HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                           LPWSTR pszPath);
