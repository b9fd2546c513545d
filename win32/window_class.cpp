/*
 * Registers a window class with the arrow cursor, a system-colour background and optionally the
 * program icon; a name that is already registered counts as success.
 */
#include "win32/window_class.h"

namespace {

HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(widthMetric),
                                           ::GetSystemMetrics(heightMetric), 0));
}

}  // namespace

bool registerWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, int backgroundColour,
                         bool withIcon)
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Windows accepts a system colour index as the brush when it is given plus one, so
    // COLOR_WINDOW (5) is passed as 6.
    type.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColour + 1));
    type.lpszClassName = name;
    if (withIcon) {
        type.hIcon = programIcon(instance, SM_CXICON, SM_CYICON);
        type.hIconSm = programIcon(instance, SM_CXSMICON, SM_CYSMICON);
    }
    return ::RegisterClassExW(&type) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
