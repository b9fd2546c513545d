#pragma once
// The extraction pass's passwords in the window program: the list in the user's settings
// (remembered_passwords.h) and a PasswordPrompt over the main window for each question.

#include <QPointer>
#include <QWidget>

#include "extract/password_access.h"

class QtPasswordAccess final : public PasswordAccess {
public:
    // Prompts open over window; once it is gone, questions are dropped unanswered.
    explicit QtPasswordAccess(QWidget* window) : window_(window) {}

    std::vector<std::string> rememberedPasswords() override;
    void rememberPassword(const std::string& password) override;
    // From any thread: the prompt is made on the UI thread, and answer is called there.
    void askForPassword(const std::string& archiveName, bool afterWrongOne,
                        std::function<void(std::optional<std::string>)> answer) override;

private:
    QPointer<QWidget> window_;
};
