// winsim: the shell's ShellExecute (shell32 subset): recorded, never launching anything.
#pragma once

#include "winsim/types.h"

// Recorded (winsim/control/shellapi.h) and answered with a value above 32 (success). A missing file gives
// SE_ERR_FNF (2).
WINSIM_API HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                          LPCSTR lpDirectory, INT nShowCmd);
WINSIM_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile,
                                          LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd);

#define SE_ERR_FNF 2
