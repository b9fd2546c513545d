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
