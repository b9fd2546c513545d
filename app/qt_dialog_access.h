#pragma once
// The dialogs that the handlers see, answered by the real Qt dialogs. Call on the UI thread.

#include "extract/window_access.h"

class QtDialogAccess final : public DialogAccess {
public:
    std::string browseForFolder(const std::string& title) override;
    void showMessage(const std::string& text) override;
};
