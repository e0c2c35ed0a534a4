// What the controls' windows do differently on Windows (drawing, fonts, window sizes) and the emulation.
#pragma once

#include <winapi.h>

#include "vcl/Controls.h"

namespace vcl::detail {

// The window procedure of the window classes of ours: the control behind the window handles its messages.
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Registers a window class of ours once per process (again after it was unregistered).
void RegisterControlClass(const char* name);
// Unregisters the classes of ours that no window uses any more (a library must not leave them behind).
void UnregisterControlClasses();

// Drawing and colours of a window of ours on Windows; false on the emulation, which draws nothing.
bool PlatformMessage(TControl& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Gives the control's window its font (Windows), and frees the font when the window goes.
void ApplyFont(TControl& control, HANDLE& font);
void ReleaseFont(HANDLE& font);
// The window rectangle of a top-level window of that client size, centred on the screen when asked.
RECT TopLevelRect(DWORD style, DWORD exStyle, int clientWidth, int clientHeight, bool center);

}  // namespace vcl::detail
