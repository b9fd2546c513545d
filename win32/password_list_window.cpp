#include "win32/password_list_window.h"

#include <commctrl.h>

#include <memory>

#include "common/windows/wide_text.h"
#include "win32/window_parts.h"

using common::utf8Text;
using common::wideText;

namespace {

const wchar_t* const listClass = L"autoextractPasswordList";

struct PasswordList {
    std::function<void(std::vector<std::string>)> save;
    HWND editor = nullptr;
    OwnedFont font;
};

bool handle(HWND window, PasswordList& self, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return false;
    if (LOWORD(wParam) == IDOK) {
        if (self.save) {
            std::wstring text = windowTextOf(self.editor);
            self.save(passwordsFromListText(text));
            // The window's copy is wiped; the passwords live on only in the settings.
            ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
        }
        ::DestroyWindow(window);
        return true;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        ::DestroyWindow(window);
        return true;
    }
    return false;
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
    if (!registerWindowClass(instance, listClass, windowProcedureWithState<PasswordList, handle>, COLOR_BTNFACE))
        return nullptr;

    auto state = std::make_unique<PasswordList>();
    state->save = std::move(save);
    PasswordList* self = state.get();
    const UINT dpi = dpiOfOwner(owner);
    const HWND window = createWindowOver(instance, owner, dpi, listClass, L"密码列表", 360, 240, self);
    if (window == nullptr)
        return nullptr;
    state.release();  // the window owns it now and deletes it when it goes

    const ChildControls controls(instance, window, dpi);
    self->font.take(controls.font());
    controls.make(WC_STATICW, L"每行一个密码，遇到加密的压缩包时按顺序尝试：", SS_LEFT | SS_NOPREFIX, 0,
                  passwordListHintId, 12, 10, 336, 20);
    std::wstring text = passwordListText(passwords);
    self->editor = controls.make(
        WC_EDITW, text, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
        WS_EX_CLIENTEDGE, passwordListEditorId, 12, 34, 336, 160);
    ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    controls.make(WC_BUTTONW, L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, 176, 202, 84, 28);
    controls.make(WC_BUTTONW, L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL, 264, 202, 84, 28);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetFocus(self->editor);
    return window;
}
