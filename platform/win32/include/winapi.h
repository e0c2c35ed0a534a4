// The Win32 and COM API as the project uses it: the Windows SDK on Windows, the winsim emulation elsewhere.
#pragma once

// Windows headers depend on their order: windows.h first.
// clang-format off
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>
#include <ocidl.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shellapi.h>
#include <winver.h>
#else
#include "winsim/types.h"
#include "winsim/com.h"
#include "winsim/kernel.h"
#include "winsim/registry.h"
#include "winsim/ole.h"
#include "winsim/oleauto.h"
#include "winsim/user.h"
#include "winsim/window.h"
#include "winsim/hook.h"
#include "winsim/commctrl.h"
#include "winsim/gdi.h"
#include "winsim/file.h"
#include "winsim/shell.h"
#include "winsim/oleidl.h"
#include "winsim/shellapi.h"
#include "winsim/verinfo.h"
#endif
// clang-format on
