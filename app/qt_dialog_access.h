#pragma once
// The dialogs that the handlers and 按钮1 see, answered by the real Qt dialogs. Call on the UI thread.

#include "app/folder_picker.h"
#include "extract/dialog_access.h"

class QtDialogAccess final : public DialogAccess, public FolderPicker {
public:
    // Opens at the home folder.
    std::string browseForFolder(const std::string& title) override;
    void showMessage(const std::string& text) override;
    bool askYesNo(const std::string& question) override;
    std::string pickFolder(const std::string& title, const std::string& startFolder) override;
};
