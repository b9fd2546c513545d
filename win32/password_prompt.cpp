#include "win32/password_prompt.h"

#include <commctrl.h>

#include <memory>

#include "common/windows/wide_text.h"
#include "extract/window_texts.h"
#include "win32/window_parts.h"

using common::utf8Text;
using common::wideText;

namespace {

const wchar_t* const promptClass = L"autoextractPasswordPrompt";
constexpr int questionId = 100;
constexpr int passwordBoxId = 101;

struct Prompt {
    std::function<void(std::optional<std::string>)> answer;
    HWND passwordBox = nullptr;
    OwnedFont font;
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
    std::wstring text = windowTextOf(box);
    std::string password = utf8Text(text);
    // The box's copy is wiped; the password lives on only in the answer.
    ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    return password;
}

bool handle(HWND window, Prompt& prompt, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const std::string password = passwordIn(prompt.passwordBox);
            if (!password.empty())
                finish(window, prompt, password);
            return true;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            finish(window, prompt, std::nullopt);
            return true;
        }
        return false;
    case WM_CLOSE:
        finish(window, prompt, std::nullopt);
        return true;
    default:
        return false;
    }
}

}  // namespace

void openPasswordPrompt(HINSTANCE instance, HWND owner, const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer)
{
    // A prompt that cannot be made is answered as if cancelled: the archive must not wait for it.
    if (!registerWindowClass(instance, promptClass, windowProcedureWithState<Prompt, handle>, COLOR_BTNFACE)) {
        answer(std::nullopt);
        return;
    }

    auto state = std::make_unique<Prompt>();
    state->answer = answer;
    Prompt* prompt = state.get();
    const UINT dpi = dpiOfOwner(owner);
    const HWND window = createWindowOver(instance, owner, dpi, promptClass,
                                         wideText(window_texts::passwordPromptTitle).c_str(), 360, 112, prompt);
    if (window == nullptr) {
        answer(std::nullopt);
        return;
    }
    state.release();  // the window owns it now and deletes it when it goes

    const ChildControls controls(instance, window, dpi);
    prompt->font.take(controls.font());
    controls.make(WC_STATICW, wideText(window_texts::passwordQuestion(archiveName, afterWrongOne)),
                  SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, questionId, 12, 10, 336, 20);
    prompt->passwordBox = controls.make(WC_EDITW, L"", WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                                        passwordBoxId, 12, 36, 336, 26);
    controls.makeOkAndCancel(74);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetFocus(prompt->passwordBox);
}
