#pragma once
// The two dialogs of the handlers on Windows: the shell's folder picker (the modern one, which also
// takes a typed path) and the message box captioned "信息：". Used on the UI thread.

#include <windows.h>

#include <string>

#include "extract/dialog_access.h"

class ShellDialogs final : public DialogAccess {
public:
    // The window the picker belongs to; none until set.
    void setOwner(HWND owner) { owner_ = owner; }

    // The chosen folder's path, or "" when the user cancels.
    std::string browseForFolder(const std::string& title) override;
    // As browseForFolder, opened at startFolder when that names a folder.
    std::string pickFolder(const std::string& title, const std::string& startFolder);
    // Task-modal, without an owner window, a single OK button.
    void showMessage(const std::string& text) override;
    // Task-modal, 是 and 否 (the default), without an owner window.
    bool askYesNo(const std::string& question) override;

private:
    HWND owner_ = nullptr;
};
