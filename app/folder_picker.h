#pragma once
// The folder picker of 按钮1: a folder dialog that opens at a folder the window names.

#include <string>

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Shows the picker with title as caption, opened at startFolder; returns the chosen folder, or ""
    // when cancelled. Call on the UI thread.
    virtual std::string pickFolder(const std::string& title, const std::string& startFolder) = 0;
};
