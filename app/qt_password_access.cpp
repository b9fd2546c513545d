#include "app/qt_password_access.h"

#include "app/password_prompt.h"
#include "app/remembered_passwords.h"

std::vector<std::string> QtPasswordAccess::rememberedPasswords()
{
    // The pass asks from its worker: right after start-up the list may still be on its way from
    // the keyring, which is waited for, within the storage's bound.
    std::vector<std::string> passwords;
    for (const QString& password : rememberedPasswordList().listOnceRead())
        passwords.push_back(password.toStdString());
    return passwords;
}

void QtPasswordAccess::rememberPassword(const std::string& password)
{
    addRememberedPassword(QString::fromStdString(password));
}

void QtPasswordAccess::askForPassword(const std::string& archiveName, bool afterWrongOne,
                                      std::function<void(std::optional<std::string>)> answer)
{
    // Queued, never waited for: the pass goes on with the other archives meanwhile. The window is
    // looked at only on the UI thread, so a window destroyed in between is seen.
    if (uiThread_ == nullptr)
        return;
    uiThread_->post([window = window_, name = QString::fromStdString(archiveName), afterWrongOne,
                     others = othersWaiting_, answer = std::move(answer)] {
        if (window.isNull())
            return;
        auto* prompt = new PasswordPrompt(name, afterWrongOne, *others, window.data());
        QObject::connect(prompt, &QDialog::finished, prompt, [prompt, answer](int result) {
            if (result == QDialog::Accepted)
                answer(prompt->password().toStdString());
            else
                answer(std::nullopt);
        });
        prompt->showBeside(window.data());
    });
}

void QtPasswordAccess::othersWaiting(int count)
{
    if (uiThread_ == nullptr)
        return;
    uiThread_->post([window = window_, others = othersWaiting_, count] {
        *others = count;
        if (window.isNull())
            return;
        for (PasswordPrompt* prompt : window->findChildren<PasswordPrompt*>(Qt::FindDirectChildrenOnly))
            prompt->setOthersWaiting(count);
    });
}
