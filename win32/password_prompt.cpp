#include "win32/password_prompt.h"

#include <commctrl.h>

#include <memory>

#include "platform/windows/wide_text.h"
#include "win32/window_class.h"

namespace {

const wchar_t* const promptClass = L"autoextractPasswordPrompt";
constexpr int questionId = 100;
constexpr int passwordBoxId = 101;

struct Prompt {
    std::function<void(std::optional<std::string>)> answer;
    HWND passwordBox = nullptr;
    HFONT font = nullptr;
};

void finish(HWND window, Prompt& prompt, std::optional<std::string> password)
{
    if (prompt.answer) {
        const auto answer = std::move(prompt.answer);
        prompt.answer = nullptr;
        answer(std::move(password));
    }
    ::DestroyWindow(window);
}

std::string passwordIn(HWND box)
{
    const int length = ::GetWindowTextLengthW(box);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(box, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    std::string password = utf8Text(text);
    // The box's copy is wiped; the password lives on only in the answer.
    ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    return password;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* prompt = reinterpret_cast<Prompt*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (prompt == nullptr)
            break;
        if (LOWORD(wParam) == IDOK) {
            const std::string password = passwordIn(prompt->passwordBox);
            if (!password.empty())
                finish(window, *prompt, password);
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            finish(window, *prompt, std::nullopt);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (prompt != nullptr)
            finish(window, *prompt, std::nullopt);
        return 0;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (prompt != nullptr && prompt->font != nullptr)
            ::DeleteObject(prompt->font);
        delete prompt;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::string passwordQuestion(const std::string& archiveName, bool afterWrongOne)
{
    return afterWrongOne ? "密码错误，请重新输入“" + archiveName + "”的密码："
                         : "“" + archiveName + "”需要密码，请输入：";
}

void openPasswordPrompt(HINSTANCE instance, HWND owner, const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer)
{
    // A prompt that cannot be made is answered as if cancelled: the archive must not wait for it.
    if (!registerWindowClass(instance, promptClass, procedure, COLOR_BTNFACE)) {
        answer(std::nullopt);
        return;
    }

    const UINT dpi = owner != nullptr && ::GetDpiForWindow(owner) != 0 ? ::GetDpiForWindow(owner) : 96;
    const auto scaled = [dpi](int pixels) { return ::MulDiv(pixels, static_cast<int>(dpi), 96); };
    auto state = std::make_unique<Prompt>();
    state->answer = answer;
    Prompt* prompt = state.get();
    constexpr DWORD promptStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, scaled(360), scaled(112)};
    ::AdjustWindowRectExForDpi(&frame, promptStyle, FALSE, WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, dpi);
    RECT over{};
    if (owner != nullptr)
        ::GetWindowRect(owner, &over);
    const HWND window = ::CreateWindowExW(
        WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, promptClass, L"输入密码", promptStyle, over.left + scaled(16),
        over.top + scaled(16), frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, instance, prompt);
    if (window == nullptr) {
        answer(std::nullopt);
        return;
    }
    state.release();  // the window owns it now and deletes it when it goes

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0)
        prompt->font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    const auto control = [&](const wchar_t* kind, const std::wstring& text, DWORD style, DWORD exStyle, int id,
                             int left, int top, int width, int height) {
        const HWND made = ::CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, scaled(left),
                                            scaled(top), scaled(width), scaled(height), window,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (prompt->font != nullptr)
            ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(prompt->font), TRUE);
        return made;
    };
    control(WC_STATICW, wideText(passwordQuestion(archiveName, afterWrongOne)), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS,
            0, questionId, 12, 10, 336, 20);
    prompt->passwordBox = control(WC_EDITW, L"", WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                                  passwordBoxId, 12, 36, 336, 26);
    control(WC_BUTTONW, L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, 176, 74, 84, 28);
    control(WC_BUTTONW, L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL, 264, 74, 84, 28);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetFocus(prompt->passwordBox);
}
