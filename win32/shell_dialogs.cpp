/*
 * Shows the shell's folder picker and the two message boxes, converting the handlers' UTF-8 to
 * Windows' UTF-16 and back. pickFolder creates the picker through COM and limits it to folders
 * that exist on disk. It can open the picker at a start folder, then turns the chosen item into a
 * path. Any failure, cancelling included, gives "", and Released lets each interface go on every
 * return path.
 */
#include "win32/shell_dialogs.h"

#include "extract/window_texts.h"

#include <shobjidl.h>

#include "common/windows/wide_text.h"

using common::utf8Text;
using common::wideText;

namespace {

// Releases a COM interface when it goes.
template <typename Interface>
struct Released {
    Interface* pointer = nullptr;
    ~Released()
    {
        if (pointer != nullptr)
            pointer->Release();
    }
};

}  // namespace

std::string ShellDialogs::browseForFolder(const std::string& title)
{
    return pickFolder(title, {});
}

std::string ShellDialogs::pickFolder(const std::string& title, const std::string& startFolder)
{
    Released<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.pointer))))
        return {};
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.pointer->GetOptions(&options);
    // FOS_FORCEFILESYSTEM keeps out virtual folders, which have no SIGDN_FILESYSPATH path to
    // return below.
    dialog.pointer->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog.pointer->SetTitle(wideText(title).c_str());
    // A start folder the shell cannot parse is skipped, and the picker opens where the shell
    // chooses.
    if (!startFolder.empty()) {
        Released<IShellItem> start;
        if (SUCCEEDED(
                ::SHCreateItemFromParsingName(wideText(startFolder).c_str(), nullptr, IID_PPV_ARGS(&start.pointer))))
            dialog.pointer->SetFolder(start.pointer);
    }
    if (FAILED(dialog.pointer->Show(owner_)))
        return {};  // cancelled
    Released<IShellItem> chosen;
    if (FAILED(dialog.pointer->GetResult(&chosen.pointer)))
        return {};
    PWSTR path = nullptr;
    if (FAILED(chosen.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return {};
    // GetDisplayName allocates path with the COM task allocator, so it is freed with CoTaskMemFree
    // once copied.
    const std::string result = utf8Text(path);
    ::CoTaskMemFree(path);
    return result;
}

void ShellDialogs::showMessage(const std::string& text)
{
    ::MessageBoxW(nullptr, wideText(text).c_str(), wideText(window_texts::messageCaption).c_str(),
                  MB_OK | MB_TASKMODAL);
}

bool ShellDialogs::askYesNo(const std::string& question)
{
    // Any answer but IDYES, closing the box included, counts as no.
    return ::MessageBoxW(nullptr, wideText(question).c_str(), wideText(window_texts::messageCaption).c_str(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL) == IDYES;
}
