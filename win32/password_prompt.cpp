#include "win32/password_prompt.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "common/windows/wide_text.h"
#include "extract/prompt_placement.h"
#include "extract/window_texts.h"
#include "win32/text_fitting.h"
#include "win32/window_parts.h"

using common::utf8Text;
using common::wideText;

namespace {

const wchar_t* const promptClass = L"autoextractPasswordPrompt";
constexpr int questionId = 100;
constexpr int passwordBoxId = 101;
constexpr int othersWaitingId = 102;
// At 96 DPI.
constexpr int promptWidth = 360;
constexpr int promptHeight = 140;
constexpr int textWidth = 336;
constexpr int gap = 8;

struct Prompt {
    std::function<void(std::optional<std::string>)> answer;
    HWND passwordBox = nullptr;
    HWND othersWaiting = nullptr;
    OwnedFont font;
};

// Only the UI thread touches these.
int othersWaitingNow = 0;
std::vector<HWND> openPrompts;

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

void showCount(const Prompt& prompt, int count)
{
    ::SetWindowTextW(prompt.othersWaiting, wideText(window_texts::othersWaitingText(count)).c_str());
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
    case WM_ACTIVATE:
        // Turned to (a click, or the main window's label): the cursor goes into the box.
        if (LOWORD(wParam) != WA_INACTIVE)
            ::SetFocus(prompt.passwordBox);
        return true;
    case WM_CLOSE:
        finish(window, prompt, std::nullopt);
        return true;
    case WM_DESTROY:
        openPrompts.erase(std::remove(openPrompts.begin(), openPrompts.end(), window), openPrompts.end());
        return false;
    default:
        return false;
    }
}

// Beside owner (prompt_placement.h), inside the work area of its monitor.
void placeBeside(HWND window, HWND owner)
{
    RECT own{};
    RECT mine{};
    if (owner == nullptr || ::GetWindowRect(owner, &own) == 0 || ::GetWindowRect(window, &mine) == 0)
        return;
    const int width = mine.right - mine.left;
    const UINT dpi = dpiOfOwner(owner);
    const int space = ::MulDiv(gap, static_cast<int>(dpi), 96);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const auto area = [](const RECT& r) { return prompt_placement::Area{r.left, r.top, r.right, r.bottom}; };
    const prompt_placement::Point at =
        prompt_placement::besideMainWindow(area(own), width, area(monitor.rcWork), space);
    ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    const HWND window =
        createWindowOver(instance, owner, dpi, promptClass, wideText(window_texts::passwordPromptTitle).c_str(),
                         promptWidth, promptHeight, prompt);
    if (window == nullptr) {
        answer(std::nullopt);
        return;
    }
    state.release();  // the window owns it now and deletes it when it goes
    openPrompts.push_back(window);

    const ChildControls controls(instance, window, dpi);
    prompt->font.take(controls.font());
    // Two lines at most: a name too long for one loses its middle, so the question never runs past
    // the prompt's edge.
    const HWND question =
        controls.make(WC_STATICW, L"", SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX, 0, questionId, 12, 8, textWidth, 36);
    const std::wstring name =
        elidedInTheMiddle(question, wideText(archiveName), ::MulDiv(textWidth - 40, static_cast<int>(dpi), 96));
    ::SetWindowTextW(question, wideText(window_texts::passwordQuestion(utf8Text(name), afterWrongOne)).c_str());
    prompt->passwordBox = controls.make(WC_EDITW, L"", WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                                        passwordBoxId, 12, 48, textWidth, 26);
    prompt->othersWaiting = controls.make(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, othersWaitingId,
                                          12, 80, textWidth, 20);
    showCount(*prompt, othersWaitingNow);
    controls.makeOkAndCancel(104);
    placeBeside(window, owner);
    // Shown without taking the focus from whatever the user is typing into; a click activates it.
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
}

void showOthersWaiting(int count)
{
    othersWaitingNow = count;
    for (HWND window : openPrompts)
        if (const auto* prompt = reinterpret_cast<const Prompt*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
            showCount(*prompt, count);
}

std::vector<HWND> openPasswordPrompts()
{
    return openPrompts;
}

bool bringPasswordPromptForward(HWND owner)
{
    for (HWND window : openPrompts) {
        if (::GetWindow(window, GW_OWNER) != owner)
            continue;
        ::SetForegroundWindow(window);
        ::SetActiveWindow(window);
        return true;
    }
    return false;
}
