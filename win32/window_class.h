#pragma once
// The window classes of this program's own windows, registered where each is first opened.

#include <windows.h>

// Registers the class name (once: a second call finds it there) with the arrow cursor and a
// background of the system colour given (COLOR_BTNFACE, COLOR_WINDOW, …); with the program's icon
// (resource 1) at both sizes when withIcon. True when the class exists afterwards.
bool registerWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, int backgroundColour,
                         bool withIcon = false);
