#pragma once
// Answers the dialogs without showing any, and remembers what was asked.

#include "extract/window_access.h"

#include <string>
#include <vector>

class FakeDialogs final : public DialogAccess {
public:
    std::string folderAnswer;
    std::vector<std::string> folderTitles;
    std::vector<std::string> messages;

    std::string browseForFolder(const std::string& title) override
    {
        folderTitles.push_back(title);
        return folderAnswer;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
};
