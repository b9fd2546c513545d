#include "win32/text_fitting.h"

namespace {

// The width of text in the font dc holds; 0 when it cannot be told.
int widthOf(HDC dc, const std::wstring& text)
{
    SIZE size{};
    if (::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) == 0)
        return 0;
    return size.cx;
}

bool isLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::wstring elidedInTheMiddle(HWND control, const std::wstring& text, int width)
{
    const HDC dc = ::GetDC(control);
    if (dc == nullptr)
        return text;
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    std::wstring shown = text;
    if (widthOf(dc, text) > width) {
        // Take one character at a time from the middle, the end's half first, until it fits.
        std::size_t front = text.size() / 2;
        std::size_t back = text.size() - front;
        while (front > 0 || back > 0) {
            if (back >= front && back > 0)
                --back;
            else
                --front;
            // Never split a character that takes two UTF-16 units.
            while (front > 0 && front < text.size() && isLowSurrogate(text[front]))
                --front;
            while (back > 0 && isLowSurrogate(text[text.size() - back]))
                --back;
            shown = text.substr(0, front) + L"\u2026" + text.substr(text.size() - back);
            if (widthOf(dc, shown) <= width)
                break;
        }
    }
    if (previous != nullptr)
        ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return shown;
}
