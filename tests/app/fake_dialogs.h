#pragma once
// Answers the dialogs without showing any, and remembers what was asked.

#include "app/folder_picker.h"
#include "extract/dialog_access.h"

#include <string>
#include <vector>

class FakeDialogs final : public DialogAccess, public FolderPicker {
public:
    std::string folderAnswer;
    std::vector<std::string> folderTitles;  // of both ways of asking for a folder
    std::vector<std::string> pickerStarts;  // the folders pickFolder was to open at
    std::vector<std::string> messages;

    std::string browseForFolder(const std::string& title) override
    {
        folderTitles.push_back(title);
        return folderAnswer;
    }
    std::string pickFolder(const std::string& title, const std::string& startFolder) override
    {
        folderTitles.push_back(title);
        pickerStarts.push_back(startFolder);
        return folderAnswer;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string& question) override
    {
        questions.push_back(question);
        return yesNoAnswer;
    }
    std::vector<std::string> questions;
    bool yesNoAnswer = false;
};
