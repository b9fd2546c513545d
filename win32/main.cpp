// The program's entry on Windows: the one window, shown in the middle of its monitor, until it is
// closed.

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "common/windows/wide_text.h"
#include "extract/auto_extract_session.h"
#include "extract/record_store.h"
#include "extract/session_controls.h"
#include "resources/archiver_bundle.h"
#include "win32/main_window.h"
#include "win32/settings_store.h"
#include "win32/shell_dialogs.h"
#include "win32/windows_password_access.h"

namespace {

// Tab, Enter and Escape work in every window of the program as in a dialog.
void runMessageLoop()
{
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        const HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root != nullptr && ::IsDialogMessageW(root, &message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// The record of earlier runs and this one, in %LOCALAPPDATA%\autoextract\record.tsv: it belongs to
// this machine, not to a roaming profile. Without that folder it lives in memory for this run.
std::shared_ptr<RecordStore> keptRecord()
{
    PWSTR localAppData = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &localAppData)))
        return std::make_shared<RecordStore>();
    const std::wstring folder = std::wstring(localAppData) + L"\\autoextract";
    ::CoTaskMemFree(localAppData);
    if (::CreateDirectoryW(folder.c_str(), nullptr) == 0 && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return std::make_shared<RecordStore>();
    return std::make_shared<RecordStore>(common::utf8Text(folder) + "/record.tsv");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The folder picker and the taskbar button are COM objects of the UI thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES;
    ::InitCommonControlsEx(&controls);

    SettingsStore settings(SettingsStore::defaultPath());
    ShellDialogs dialogs;
    std::unique_ptr<AutoExtractSession> session;
    // Whatever the controls use is declared above the window, so that it is still there when the
    // window closes the session, from its WM_CLOSE or else from its destructor.
    mainWindow window(instance, dialogs);
    if (window.handle() == nullptr)
        return 1;

    // The session renders into the window; encrypted archives use the remembered passwords and
    // prompts over the window.
    session = std::make_unique<AutoExtractSession>(
        window.events(),
        std::make_shared<WindowsPasswordAccess>(settings, instance, window.handle(), window.uiThread()),
        archiverBundle(), ExtractionTiming{}, keptRecord());
    window.setControls(controlsOf(*session, window.dialogs()));
    window.setSettings(WindowSettings{
        // The last folder started on is back in the box next time; it is watched once 按钮2 is pressed.
        [&settings](const std::string& folder) { settings.rememberFolder(folder); },
        [&settings] { return settings.rememberedPasswords(); },
        [&settings](const std::vector<std::string>& passwords) { settings.setRememberedPasswords(passwords); },
        // "解压到同名文件夹" as the user left it.
        [&settings] { return settings.extractsIntoOwnFolder(); },
        [&settings](bool on) { settings.setExtractIntoOwnFolder(on); }});
    window.setFolderText(settings.rememberedFolder());

    window.showCentred(showCommand);
    runMessageLoop();
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return 0;
}
