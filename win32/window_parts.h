#pragma once
// What the program's own windows share: their classes, the small windows that open over the main
// window (the password prompt, the password list) and their controls, and reading a control's text.

#include <windows.h>

#include <string>

// Registers the class name (once: a second call finds it there) with the arrow cursor and a
// background of the system colour given (COLOR_BTNFACE, COLOR_WINDOW, …); with the program's icon
// (resource 1) at both sizes when withIcon. True when the class exists afterwards.
bool registerWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, int backgroundColour,
                         bool withIcon = false);

// The window procedure of a window whose state (a State made with new) is given to
// CreateWindowExW as its last argument: the state is kept in the window's user data from
// WM_NCCREATE on and deleted at WM_NCDESTROY. handle gets every message in between; false leaves
// a message to the default procedure, true answers it with 0.
template <class State, bool (*handle)(HWND window, State& state, UINT message, WPARAM wParam, LPARAM lParam)>
LRESULT CALLBACK windowProcedureWithState(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        void* state = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete state;
    } else if (state != nullptr && handle(window, *state, message, wParam, lParam)) {
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A font of the window's own, deleted with it (kept in its state).
class OwnedFont {
public:
    OwnedFont() = default;
    ~OwnedFont()
    {
        if (font_ != nullptr)
            ::DeleteObject(font_);
    }
    OwnedFont(const OwnedFont&) = delete;
    OwnedFont& operator=(const OwnedFont&) = delete;
    void take(HFONT font) { font_ = font; }

private:
    HFONT font_ = nullptr;
};

// The DPI of the monitor owner is on (96 without an owner).
UINT dpiOfOwner(HWND owner);

// A small window with a caption over owner, a little below and right of its corner, whose client
// area is clientWidth x clientHeight pixels at 96 DPI scaled to dpi; state goes to its procedure
// (windowStateOf). Null when it cannot be made. Not shown yet.
HWND createWindowOver(HINSTANCE instance, HWND owner, UINT dpi, const wchar_t* className, const wchar_t* title,
                      int clientWidth, int clientHeight, void* state);

// The controls of a window, placed in pixels at 96 DPI and scaled to its DPI, in the system's
// message font at that DPI.
class ChildControls {
public:
    ChildControls(HINSTANCE instance, HWND parent, UINT dpi);
    // The font, for the window to delete (DeleteObject) when it goes; null when the system had none.
    HFONT font() const { return font_; }
    HWND make(const wchar_t* kind, const std::wstring& text, DWORD style, DWORD exStyle, int id, int left, int top,
              int width, int height) const;
    // "确定" (IDOK, the default) and "取消" (IDCANCEL) side by side at the right, top at top.
    void makeOkAndCancel(int top) const;

private:
    HINSTANCE instance_;
    HWND parent_;
    UINT dpi_;
    HFONT font_ = nullptr;
};

// The text of a window or control.
std::wstring windowTextOf(HWND window);
