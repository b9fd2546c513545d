#pragma once
// The two dialogs (Qt). Both must be called on the UI thread.

#include <string>

// Folder picker with title as caption, opened at startFolder (the home folder when it is empty or
// no folder); returns the chosen folder, or "" when cancelled.
std::string browseForFolder(const std::string& title, const std::string& startFolder = {});
// Message box with caption "信息：", the text and one OK button; returns when dismissed.
void showMessage(const std::string& text);
// Question box with caption "信息：", the question and the buttons 是 and 否; true for 是. 否 is the
// default, so that Enter alone agrees to nothing.
bool askYesNo(const std::string& question);
