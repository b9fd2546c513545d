#pragma once
// The window's dialogs as the front ends' own code sees them, so tests can answer them without a
// display.

#include <string>

class DialogAccess {
public:
    virtual ~DialogAccess() = default;
    virtual std::string browseForFolder(const std::string& title) = 0;
    virtual void showMessage(const std::string& text) = 0;
    // A question answered 是 (true) or 否 (false).
    virtual bool askYesNo(const std::string& question) = 0;
};
