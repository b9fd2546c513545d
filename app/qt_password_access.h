#pragma once
// The extraction pass's passwords in the window program: the remembered list
// (remembered_passwords.h, kept by password_storage.h) and a PasswordPrompt beside the main window
// for each question.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "extract/password_access.h"
#include "extract/ui_thread_hand_off.h"

class QtPasswordAccess final : public PasswordAccess {
public:
    // Prompts open beside window, made on the UI thread through uiThread (the window's hand-off);
    // once the window is closing, questions are dropped unanswered.
    QtPasswordAccess(QWidget* window, std::shared_ptr<UiThreadHandOff> uiThread)
        : window_(window), uiThread_(std::move(uiThread))
    {
    }

    std::vector<std::string> rememberedPasswords() override;
    void rememberPassword(const std::string& password) override;
    // From any thread: the prompt is made on the UI thread, and answer is called there.
    void askForPassword(const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer) override;
    // From any thread: the open prompt says it, and so does the next one made.
    void othersWaiting(int count) override;

private:
    QPointer<QWidget> window_;
    std::shared_ptr<UiThreadHandOff> uiThread_;
    // The number the prompts show; touched on the UI thread only.
    std::shared_ptr<int> othersWaiting_ = std::make_shared<int>(0);
};
