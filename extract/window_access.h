#pragma once
// The only way the automatic-extraction code reaches the window. Every call may be made from the
// UI thread or a worker thread with the effect of a call on the UI thread; once the window is being
// destroyed, each returns at once without effect (reads then give "").

#include <string>

class WindowAccess {
public:
    virtual ~WindowAccess() = default;
    virtual std::string readFolderText() = 0;  // text of 编辑框1
    virtual void writeFolderText(const std::string& text) = 0;
    virtual void writeLabelText(const std::string& text) = 0;  // text of 标签1
    virtual void writeCheckPeriod(int milliseconds) = 0;       // period of 时钟1
};

// Dialogs as the handlers see them, so tests can answer them without a display.
class DialogAccess {
public:
    virtual ~DialogAccess() = default;
    virtual std::string browseForFolder(const std::string& title) = 0;
    virtual void showMessage(const std::string& text) = 0;
};
