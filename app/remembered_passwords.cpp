#include "app/remembered_passwords.h"

#include <QSettings>
#include <string>
#include <vector>

#include "extract/window_texts.h"
#include <mutex>

namespace {

const QString passwordsKey = QStringLiteral("passwords");

// QSettings objects of different threads share the file; writes from the pass's worker and the
// list editor are taken in turn, so that neither loses the other's.
std::mutex& settingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList cleaned(const QStringList& passwords)
{
    std::vector<std::string> list;
    for (const QString& password : passwords)
        list.push_back(password.toStdString());
    QStringList kept;
    for (const std::string& password : window_texts::cleanedPasswords(list))
        kept.append(QString::fromStdString(password));
    return kept;
}

void write(const QStringList& passwords)
{
    QSettings settings;
    settings.setValue(passwordsKey, cleaned(passwords));
    settings.sync();
}

}  // namespace

QStringList rememberedPasswords()
{
    std::lock_guard lock(settingsMutex());
    return QSettings().value(passwordsKey).toStringList();
}

void setRememberedPasswords(const QStringList& passwords)
{
    std::lock_guard lock(settingsMutex());
    write(passwords);
}

void addRememberedPassword(const QString& password)
{
    std::lock_guard lock(settingsMutex());
    QStringList passwords = QSettings().value(passwordsKey).toStringList();
    passwords.append(password);
    write(passwords);
}
