// winsim: window hooks and keyboard input (user32 subset).
#pragma once

#include "winsim/types.h"
#include "winsim/window.h"

typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

#define WH_MIN (-1)
#define WH_KEYBOARD 2
#define WH_CALLWNDPROC 4
#define WH_CALLWNDPROCRET 12
#define WH_MAX 14

#define HC_ACTION 0
#define HC_NOREMOVE 3

// What a WH_CALLWNDPROCRET hook receives in lParam (wParam is nonzero: sent by this thread).
struct CWPRETSTRUCT {
  LRESULT lResult;
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};
typedef CWPRETSTRUCT* PCWPRETSTRUCT;
typedef CWPRETSTRUCT* LPCWPRETSTRUCT;

// Emulated kinds: WH_KEYBOARD and WH_CALLWNDPROCRET (others fail with ERROR_CALL_NOT_IMPLEMENTED).
// dwThreadId 0 (all threads) needs a module (ERROR_HOOK_NEEDS_HMOD); an unknown thread gives
// ERROR_INVALID_PARAMETER. The hook installed last runs first; hooks of a thread run before global ones.
WINSIM_API HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
WINSIM_API BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
// Calls the next hook of the chain that is running on this thread; 0 at the end of the chain.
WINSIM_API LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

#ifndef ERROR_INVALID_HOOK_HANDLE
#define ERROR_INVALID_HOOK_HANDLE 1404L
#endif
#ifndef ERROR_INVALID_HOOK_FILTER
#define ERROR_INVALID_HOOK_FILTER 1426L
#endif
#ifndef ERROR_INVALID_FILTER_PROC
#define ERROR_INVALID_FILTER_PROC 1427L
#endif
#ifndef ERROR_CALL_NOT_IMPLEMENTED
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#endif

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// Key state of the calling thread as of the key messages it has taken from its queue: the high-order bit
// (the whole high-order byte) is set while the key is down, bit 0 toggles with each press. VK_SHIFT,
// VK_CONTROL and VK_MENU are down while the left or the right key is.
WINSIM_API SHORT WINAPI GetKeyState(int nVirtKey);
// The physical state now: 0x8000 while down, bit 0 when pressed since the previous call.
WINSIM_API SHORT WINAPI GetAsyncKeyState(int vKey);

// Synthesised input: each key event goes into the queue of the thread of the focused window (or of the
// active window, as WM_SYSKEY*, when no window has the focus) as WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN /
// WM_SYSKEYUP while Alt is down without Ctrl, with lParam: repeat count 1, scan code bits 16-23, extended
// key bit 24, context (Alt down) bit 29, previous state bit 30, transition (release) bit 31.
#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_UNICODE 0x0004
#define KEYEVENTF_SCANCODE 0x0008
#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define INPUT_HARDWARE 2

struct MOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
struct KEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
struct HARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
};
struct INPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
};
typedef INPUT* LPINPUT;

WINSIM_API void WINAPI keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);
// Keyboard inputs with a virtual-key code are emulated; mouse and hardware inputs are accepted and ignored;
// KEYEVENTF_UNICODE / KEYEVENTF_SCANCODE inputs stop the call (the return value counts what went in).
WINSIM_API UINT WINAPI SendInput(UINT cInputs, LPINPUT pInputs, int cbSize);
