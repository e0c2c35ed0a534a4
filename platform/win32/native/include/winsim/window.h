// winsim: windows, window classes, messages, the thread message queue and timers (user32 subset).
#pragma once

#include "winsim/types.h"

WINSIM_DECLARE_HANDLE(HBRUSH);

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_NOTIFY 0x004E
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE states (low-order word of wParam).
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_APPWINDOW 0x00040000L

#define CW_USEDEFAULT ((int)0x80000000)
// Parent of message-only windows: never visible, never activated, found only by FindWindowEx(HWND_MESSAGE,
// ...).
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

// Window classes.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_GLOBALCLASS 0x4000

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
typedef WNDCLASSA* LPWNDCLASSA;

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
typedef WNDCLASSEXA* LPWNDCLASSEXA;

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCTA* LPCREATESTRUCTA;

// A class name may also be given as an atom returned by RegisterClass.
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

WINSIM_API ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
WINSIM_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
WINSIM_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);

// WS_CHILD windows need a parent; a top-level window given a parent is owned by that window's top-level
// window. Sends WM_NCCREATE and WM_CREATE (-1 refuses the window); WS_VISIBLE shows it as SW_SHOW does.
WINSIM_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                       DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                                       HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExA(0L, cls, name, style, x, y, w, h, parent, menu, inst, param)
// Destroys owned windows first; WM_DESTROY goes to the window and then its children, WM_NCDESTROY to the
// children and then the window. Only the thread that created a window may destroy it.
WINSIM_API BOOL WINAPI DestroyWindow(HWND hWnd);
WINSIM_API BOOL WINAPI IsWindow(HWND hWnd);
WINSIM_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
// Child windows: the parent. Top-level windows with WS_POPUP: the owner. Others: NULL.
WINSIM_API HWND WINAPI GetParent(HWND hWnd);
// GA_PARENT of a top-level window answers NULL (there is no desktop window object).
WINSIM_API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
// Siblings in z-order: children in creation order, top-level windows most recently created or activated
// first.
WINSIM_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);

// Top-level windows only. Class and window names compare case-insensitively; NULL matches all.
WINSIM_API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
// Direct children of hWndParent (NULL: top-level windows; HWND_MESSAGE: message-only windows) after
// hWndChildAfter (NULL: from the first).
WINSIM_API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                     LPCSTR lpszWindow);
WINSIM_API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
// Go through WM_GETTEXT / WM_SETTEXT / WM_GETTEXTLENGTH, which DefWindowProcA answers from the window's text.
WINSIM_API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
WINSIM_API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
WINSIM_API int WINAPI GetWindowTextLengthA(HWND hWnd);
WINSIM_API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
// Non-negative indexes address the window's extra bytes (cbWndExtra of its class).
WINSIM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
WINSIM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
WINSIM_API LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
WINSIM_API LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);

WINSIM_API LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                          LPARAM lParam);
// WM_NCCREATE: TRUE; WM_GETTEXT/WM_SETTEXT/WM_GETTEXTLENGTH: the window's text; WM_CLOSE: DestroyWindow;
// WM_ACTIVATE (gaining): focus to the window; everything else 0.
WINSIM_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Returns nonzero when the window was disabled before. Sends WM_ENABLE on a change.
WINSIM_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
WINSIM_API BOOL WINAPI IsWindowEnabled(HWND hWnd);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
// Returns nonzero when the window was visible before. Sends WM_SHOWWINDOW on a change; the activating
// commands activate a top-level window; hiding the active window passes activation to its owner (or none).
WINSIM_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
// TRUE when the window and all its ancestors have WS_VISIBLE.
WINSIM_API BOOL WINAPI IsWindowVisible(HWND hWnd);

// Focus and activation. One desktop: the active (foreground) window and the focus window belong to some
// thread; GetFocus/GetActiveWindow answer NULL on other threads. Activation sends WM_ACTIVATE (WA_INACTIVE,
// lParam = the gaining window) to the window losing it first, then WM_ACTIVATE (WA_ACTIVE, lParam = the
// losing window) to the one gaining it; lParam is NULL when the other window belongs to another thread.
WINSIM_API HWND WINAPI GetFocus();
// Sends WM_KILLFOCUS (wParam = new focus) and WM_SETFOCUS (wParam = old focus); activates the window's
// top-level window first when it is not active. NULL removes the focus. Returns the previous focus.
WINSIM_API HWND WINAPI SetFocus(HWND hWnd);
WINSIM_API HWND WINAPI GetActiveWindow();
WINSIM_API HWND WINAPI SetActiveWindow(HWND hWnd);
WINSIM_API HWND WINAPI GetForegroundWindow();
WINSIM_API BOOL WINAPI SetForegroundWindow(HWND hWnd);

// Sent messages call the window procedure directly on the calling thread (also for windows of other
// threads), then the WH_CALLWNDPROCRET hooks of the window's thread. SendMessageW passes the parameters
// as they are (no ANSI/Unicode translation of text messages).
WINSIM_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
WINSIM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Posts to the queue of the window's thread; a NULL window posts a thread message to the calling thread.
WINSIM_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// ERROR_INVALID_THREAD_ID for a thread the emulated desktop does not know.
WINSIM_API BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
WINSIM_API void WINAPI PostQuitMessage(int nExitCode);

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
// Retrieval order: posted messages, WM_QUIT, keyboard input (WH_KEYBOARD hooks run as a key message is
// taken; a nonzero hook result discards it; the thread's key state follows the taken messages), then
// WM_TIMER of due timers. hWnd NULL: all messages of the thread; (HWND)-1: thread messages only.
// GetMessageA on an empty queue lets virtual time pass up to the next timer of the thread; with no timer
// it waits up to one real second for another thread to post, then fails with -1 (ERROR_TIMEOUT).
WINSIM_API BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
WINSIM_API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                    UINT wRemoveMsg);
// WM_KEYDOWN / WM_SYSKEYDOWN of a character key post WM_CHAR / WM_SYSCHAR.
WINSIM_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
// Calls the window procedure; WM_TIMER with a TIMERPROC in lParam calls the TIMERPROC.
WINSIM_API LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);

// Timers on the virtual clock (GetTickCount; advanced by Sleep and the test control). A due timer makes
// one WM_TIMER ready (periods that passed unread coalesce). Elapse is clamped to 10 ms .. 0x7FFFFFFF ms.
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF
// With a window: the id given (an existing timer of that window and id is replaced). Without: a new id,
// unless nIDEvent names an existing timer of the thread, which is replaced.
WINSIM_API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
WINSIM_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Dialog items: the direct child of that id (GWLP_ID), or NULL.
WINSIM_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
WINSIM_API int WINAPI GetDlgCtrlID(HWND hWnd);

// The system classes "Button" and "Static". A button given BM_CLICK (while enabled) sends its parent
// WM_COMMAND with its id and BN_CLICKED; nothing else of theirs is emulated.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_NOTIFY 0x00000100L
#define BM_CLICK 0x00F5
#define BN_CLICKED 0
#define STN_CLICKED 0
#define DM_GETDEFID (WM_USER + 0)
#define WM_SETFONT 0x0030

#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif
#ifndef ERROR_TIMEOUT
#define ERROR_TIMEOUT 1460L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
