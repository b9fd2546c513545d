#pragma once
// The small window that asks for an encrypted archive's password, over the main window, while the
// extraction goes on with other archives. The typed password is hidden.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

// Opens the prompt over owner (on the UI thread) and returns at once. answer is called once, on
// the UI thread: with the password on "确定", with nothing on "取消" or when the prompt is closed;
// it is not called when the prompt goes with its owner.
void openPasswordPrompt(HINSTANCE instance, HWND owner, const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer);
