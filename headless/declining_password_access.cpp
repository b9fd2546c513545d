#include "headless/declining_password_access.h"

#include <QCoreApplication>

#include "app/remembered_passwords.h"

std::vector<std::string> DecliningPasswordAccess::rememberedPasswords()
{
    // Right after start-up the list may still be on its way from the keyring: waited for, within
    // the storage's bound.
    std::vector<std::string> passwords;
    for (const QString& password : rememberedPasswordList().listOnceRead())
        passwords.push_back(password.toStdString());
    return passwords;
}

void DecliningPasswordAccess::rememberPassword(const std::string& password)
{
    addRememberedPassword(QString::fromStdString(password));
}

void DecliningPasswordAccess::askForPassword(const std::string& archiveName, bool afterWrongOne,
                                             std::function<void(std::optional<std::string>)> answer)
{
    (void)archiveName;
    (void)afterWrongOne;
    // Without an application (the program is ending) the answer never comes, which the session allows.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [answer = std::move(answer)] { answer(std::nullopt); }, Qt::QueuedConnection);
}
