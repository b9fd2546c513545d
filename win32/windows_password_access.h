#pragma once
// The extraction pass's passwords in the Windows program: the list in the settings
// (settings_store.h) and a prompt over the main window for each question.

#include <windows.h>

#include <memory>

#include "extract/password_access.h"
#include "win32/settings_store.h"
#include "extract/ui_thread_hand_off.h"

class WindowsPasswordAccess final : public PasswordAccess {
public:
    // Prompts open over owner, made on the UI thread through uiThread; once the window is closing,
    // questions are dropped unanswered. settings must outlive this object.
    WindowsPasswordAccess(SettingsStore& settings, HINSTANCE instance, HWND owner,
                          std::shared_ptr<UiThreadHandOff> uiThread)
        : settings_(settings), instance_(instance), owner_(owner), uiThread_(std::move(uiThread))
    {
    }

    std::vector<std::string> rememberedPasswords() override { return settings_.rememberedPasswords(); }
    void rememberPassword(const std::string& password) override { settings_.addRememberedPassword(password); }
    void askForPassword(const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer) override;
    void othersWaiting(int count) override;

private:
    SettingsStore& settings_;
    HINSTANCE instance_;
    HWND owner_;
    std::shared_ptr<UiThreadHandOff> uiThread_;
};
