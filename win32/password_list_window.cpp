#include "win32/password_list_window.h"

#include <commctrl.h>

#include <memory>

#include "platform/windows/wide_text.h"
#include "win32/window_class.h"

namespace {

const wchar_t* const listClass = L"autoextractPasswordList";

struct PasswordList {
    std::function<void(std::vector<std::string>)> save;
    HWND editor = nullptr;
    HFONT font = nullptr;
};

std::wstring editorText(HWND editor)
{
    const int length = ::GetWindowTextLengthW(editor);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(editor, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<PasswordList*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (self == nullptr)
            break;
        if (LOWORD(wParam) == IDOK) {
            if (self->save) {
                std::wstring text = editorText(self->editor);
                self->save(passwordsFromListText(text));
                // The window's copy is wiped; the passwords live on only in the settings.
                ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
            }
            ::DestroyWindow(window);
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            ::DestroyWindow(window);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (self != nullptr && self->font != nullptr)
            ::DeleteObject(self->font);
        delete self;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::wstring passwordListText(const std::vector<std::string>& passwords)
{
    std::wstring text;
    for (const std::string& password : passwords) {
        if (!text.empty())
            text += L"\r\n";
        text += wideText(password);
    }
    return text;
}

std::vector<std::string> passwordsFromListText(const std::wstring& text)
{
    std::vector<std::string> passwords;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty())
            passwords.push_back(utf8Text(line));
        start = end + 1;
    }
    return passwords;
}

HWND openPasswordListWindow(HINSTANCE instance, HWND owner, const std::vector<std::string>& passwords,
                            std::function<void(std::vector<std::string>)> save)
{
    if (!registerWindowClass(instance, listClass, procedure, COLOR_BTNFACE))
        return nullptr;

    const UINT dpi = owner != nullptr && ::GetDpiForWindow(owner) != 0 ? ::GetDpiForWindow(owner) : 96;
    const auto scaled = [dpi](int pixels) { return ::MulDiv(pixels, static_cast<int>(dpi), 96); };
    auto state = std::make_unique<PasswordList>();
    state->save = std::move(save);
    PasswordList* self = state.get();
    constexpr DWORD listStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, scaled(360), scaled(240)};
    ::AdjustWindowRectExForDpi(&frame, listStyle, FALSE, WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, dpi);
    RECT over{};
    if (owner != nullptr)
        ::GetWindowRect(owner, &over);
    const HWND window = ::CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, listClass, L"密码列表", listStyle,
                                          over.left + scaled(16), over.top + scaled(16), frame.right - frame.left,
                                          frame.bottom - frame.top, owner, nullptr, instance, self);
    if (window == nullptr)
        return nullptr;
    state.release();  // the window owns it now and deletes it when it goes

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0)
        self->font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    const auto control = [&](const wchar_t* kind, const std::wstring& text, DWORD style, DWORD exStyle, int id,
                             int left, int top, int width, int height) {
        const HWND made = ::CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, scaled(left),
                                            scaled(top), scaled(width), scaled(height), window,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (self->font != nullptr)
            ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(self->font), TRUE);
        return made;
    };
    control(WC_STATICW, L"每行一个密码，遇到加密的压缩包时按顺序尝试：", SS_LEFT | SS_NOPREFIX, 0, passwordListHintId,
            12, 10, 336, 20);
    std::wstring text = passwordListText(passwords);
    self->editor = control(WC_EDITW, text,
                           WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
                           WS_EX_CLIENTEDGE, passwordListEditorId, 12, 34, 336, 160);
    ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    control(WC_BUTTONW, L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, 176, 202, 84, 28);
    control(WC_BUTTONW, L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL, 264, 202, 84, 28);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetFocus(self->editor);
    return window;
}
