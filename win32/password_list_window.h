#pragma once
// The remembered passwords, one per line, for the user to add to, reorder or clear: a small
// window over the main window, opened from its context menu ("密码列表…"); the list is saved when
// the user presses 确定 and left as it was on 取消 or when the window is closed.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The identifiers of the window's controls, for a test or a tool to find them.
enum PasswordListControl : int {
    passwordListHintId = 200,
    passwordListEditorId = 201,
};

// Opens the window over owner with passwords in it; its handle, or null when it cannot be made.
// save is called on the UI thread with the lines as they are when 确定 is pressed.
HWND openPasswordListWindow(HINSTANCE instance, HWND owner, const std::vector<std::string>& passwords,
                            std::function<void(std::vector<std::string>)> save);

// The list as the editor shows it: one password per line.
std::wstring passwordListText(const std::vector<std::string>& passwords);
// The editor's lines back as passwords. A line is a password as typed: blanks around it may belong
// to it, only the line break does not. Empty lines are dropped.
std::vector<std::string> passwordsFromListText(const std::wstring& text);
