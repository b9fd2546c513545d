#pragma once
// The small window that asks for an encrypted archive's password while the extraction goes on with
// other archives. The typed password is hidden. It opens beside the main window, not over its
// label, and without taking the focus from whatever the user is typing into: a click on it, or on
// the main window's label, activates it. One is open at a time (the session asks so); it says how
// many more archives wait for theirs.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Opens the prompt beside owner (on the UI thread) and returns at once. answer is called once, on
// the UI thread: with the password on "确定", with nothing on "取消" or when the prompt is closed;
// it is not called when the prompt goes with its owner.
void openPasswordPrompt(HINSTANCE instance, HWND owner, const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer);
// How many more archives wait for their password: the open prompts say it, and so does the next one
// opened. On the UI thread.
void showOthersWaiting(int count);
// The prompts open now, oldest first. On the UI thread.
std::vector<HWND> openPasswordPrompts();
// Activates the open prompt owned by owner, ready for typing; false when there is none.
bool bringPasswordPromptForward(HWND owner);
