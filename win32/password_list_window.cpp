/*
 * Shows the remembered passwords one per line in a multi-line edit box inside a small window over
 * owner. The PasswordList state (save callback, editor handle, font) is made before the window and
 * handed to it at creation; handle then reads it on every message. 确定 turns the edited text back
 * into a list through window_texts::passwordsFromListText, passes it to save, wipes the text
 * copies and closes the window. 取消 only closes it.
 */
#include "win32/password_list_window.h"

#include <commctrl.h>

#include <memory>

#include "common/windows/wide_text.h"
#include "extract/window_texts.h"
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

// Only WM_COMMAND is acted on; true means the message was handled here, false leaves it to the
// default handling.
bool handle(HWND window, PasswordList& self, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return false;
    if (LOWORD(wParam) == IDOK) {
        // Without a save callback, 确定 just closes the window.
        if (self.save) {
            std::wstring text = windowTextOf(self.editor);
            std::string lines = utf8Text(text);
            // Saving and wiping come before DestroyWindow, because destroying the window also
            // deletes self.
            self.save(window_texts::passwordsFromListText(lines));
            // The window's copies are wiped; the passwords live on only in the settings.
            ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
            ::SecureZeroMemory(lines.data(), lines.size());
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

HWND openPasswordListWindow(HINSTANCE instance, HWND owner, const std::vector<std::string>& passwords,
                            std::function<void(std::vector<std::string>)> save)
{
    if (!registerWindowClass(instance, listClass, windowProcedureWithState<PasswordList, handle>, COLOR_BTNFACE))
        return nullptr;

    // Made before the window so it can be passed in at creation; if creation fails, the unique_ptr
    // frees it on return.
    auto state = std::make_unique<PasswordList>();
    state->save = std::move(save);
    PasswordList* self = state.get();
    const UINT dpi = dpiOfOwner(owner);
    const HWND window = createWindowOver(instance, owner, dpi, listClass,
                                         wideText(window_texts::passwordListTitle).c_str(), 360, 240, self);
    if (window == nullptr)
        return nullptr;
    state.release();  // the window owns it now and deletes it when it goes

    const ChildControls controls(instance, window, dpi);
    self->font.take(controls.font());
    controls.make(WC_STATICW, wideText(window_texts::passwordListHint), SS_LEFT | SS_NOPREFIX, 0, passwordListHintId,
                  12, 10, 336, 20);
    // Lines are joined with "\r\n" because a multi-line edit control breaks lines only there; once
    // the control holds its own copy, this one is wiped.
    std::wstring text = wideText(window_texts::passwordListText(passwords, "\r\n"));
    self->editor = controls.make(
        WC_EDITW, text, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
        WS_EX_CLIENTEDGE, passwordListEditorId, 12, 34, 336, 160);
    ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    controls.makeOkAndCancel(202);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetFocus(self->editor);
    return window;
}
