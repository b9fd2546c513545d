/*
 * Provides the building blocks of the program's small windows: class registration, a captioned
 * popup placed over its owner, controls laid out in 96-DPI pixels in the message font, and reading
 * a control's text. The DPI from dpiOfOwner is meant to go to both createWindowOver and
 * ChildControls, so the frame and its controls scale alike. The font ChildControls makes is not
 * deleted here.
 */
#include "win32/window_parts.h"

#include <commctrl.h>

#include "common/windows/wide_text.h"
#include "extract/window_texts.h"

using common::utf8Text;
using common::wideText;

namespace {

HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(widthMetric),
                                           ::GetSystemMetrics(heightMetric), 0));
}

int scaledTo(UINT dpi, int pixels)
{
    // MulDiv rounds the result; 84 pixels at 144 DPI become 84*144/96 = 126.
    return ::MulDiv(pixels, static_cast<int>(dpi), 96);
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
    type.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColour + 1));
    type.lpszClassName = name;
    if (withIcon) {
        type.hIcon = programIcon(instance, SM_CXICON, SM_CYICON);
        type.hIconSm = programIcon(instance, SM_CXSMICON, SM_CYSMICON);
    }
    return ::RegisterClassExW(&type) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

UINT dpiOfOwner(HWND owner)
{
    // GetDpiForWindow gives 0 for a window it cannot use; that case and no owner both fall back to
    // 96.
    const UINT dpi = owner != nullptr ? ::GetDpiForWindow(owner) : 0;
    return dpi != 0 ? dpi : 96;
}

HWND createWindowOver(HINSTANCE instance, HWND owner, UINT dpi, const wchar_t* className, const wchar_t* title,
                      int clientWidth, int clientHeight, void* state)
{
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    constexpr DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
    // Grows the client rectangle by the caption and frame at that DPI, so the client area, not the
    // outer window, gets the requested size.
    RECT frame{0, 0, scaledTo(dpi, clientWidth), scaledTo(dpi, clientHeight)};
    ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
    RECT over{};
    // Without an owner, over stays at zero and the window opens 16 scaled pixels from the screen's
    // top-left corner.
    if (owner != nullptr)
        ::GetWindowRect(owner, &over);
    return ::CreateWindowExW(exStyle, className, title, style, over.left + scaledTo(dpi, 16),
                             over.top + scaledTo(dpi, 16), frame.right - frame.left, frame.bottom - frame.top, owner,
                             nullptr, instance, state);
}

ChildControls::ChildControls(HINSTANCE instance, HWND parent, UINT dpi)
    : instance_(instance), parent_(parent), dpi_(dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // When the metrics cannot be read, font_ stays null and the controls keep their default font.
    if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0)
        font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);
}

HWND ChildControls::make(const wchar_t* kind, const std::wstring& text, DWORD style, DWORD exStyle, int id, int left,
                         int top, int width, int height) const
{
    const HWND made =
        ::CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, scaledTo(dpi_, left),
                          scaledTo(dpi_, top), scaledTo(dpi_, width), scaledTo(dpi_, height), parent_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (font_ != nullptr)
        ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return made;
}

void ChildControls::makeOkAndCancel(int top) const
{
    make(WC_BUTTONW, wideText(window_texts::okCaption), WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, 176, top, 84, 28);
    // Two 84-pixel buttons at 176 and 264 leave a 4-pixel gap and end at 348.
    make(WC_BUTTONW, wideText(window_texts::cancelCaption), WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL, 264, top, 84, 28);
}

std::wstring windowTextOf(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    // One extra unit for the terminating null that GetWindowTextW writes; the text is then cut to
    // the count copied, or to empty on failure.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}
