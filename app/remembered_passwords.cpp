/*
 * Keeps the shared password list behind one mutex. While place_ is loading, from beginReading to
 * finishReading, the list holds only what was added meanwhile, changes do not reach the change
 * callback, and whenRead callbacks are queued. finishReading puts the read list first, sets the
 * place, wakes listOnceRead and runs the queued callbacks outside the lock. The free functions all
 * reach one function-local static instance.
 */
#include "app/remembered_passwords.h"

#include <string>

#include "extract/window_texts.h"

namespace {

// Converts to std::string and back so that window_texts::cleanedPasswords decides which entries
// stay and in what order.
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

}  // namespace

QStringList RememberedPasswords::list() const
{
    std::lock_guard lock(mutex_);
    return passwords_;
}

QStringList RememberedPasswords::listOnceRead() const
{
    std::unique_lock lock(mutex_);
    // Waits at most readLimit_ and then returns whatever the list holds. Before any beginReading
    // the limit is 0, so it returns at once.
    read_.wait_for(lock, readLimit_, [this] { return place_ != Place::loading; });
    return passwords_;
}

void RememberedPasswords::replace(const QStringList& passwords)
{
    std::lock_guard lock(mutex_);
    passwords_ = cleaned(passwords);
    if (place_ == Place::loading)
        replacedWhileReading_ = true;  // the user's list wins over the one being read
    changedLocked();
}

void RememberedPasswords::add(const QString& password)
{
    std::lock_guard lock(mutex_);
    QStringList passwords = passwords_;
    passwords.append(password);
    passwords = cleaned(passwords);
    // When cleaning leaves the list as it was, nothing is stored and no change is reported.
    if (passwords == passwords_)
        return;
    passwords_ = passwords;
    changedLocked();
}

RememberedPasswords::Place RememberedPasswords::place() const
{
    std::lock_guard lock(mutex_);
    return place_;
}

QString RememberedPasswords::filePath() const
{
    std::lock_guard lock(mutex_);
    return filePath_;
}

void RememberedPasswords::whenRead(QObject* context, std::function<void()> done)
{
    {
        std::lock_guard lock(mutex_);
        if (place_ == Place::loading) {
            whenRead_.emplace_back(context, std::move(done));
            return;
        }
    }
    // Runs outside the lock, so done may use this list's own methods.
    done();
}

void RememberedPasswords::beginReading(const QString& filePath, std::chrono::milliseconds readLimit)
{
    std::lock_guard lock(mutex_);
    place_ = Place::loading;
    filePath_ = filePath;
    readLimit_ = readLimit;
    passwords_.clear();
    replacedWhileReading_ = false;
    // Callbacks queued for an earlier read are dropped unrun.
    whenRead_.clear();
}

bool RememberedPasswords::finishReading(Place place, const QStringList& passwords)
{
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    bool differs = false;
    {
        std::lock_guard lock(mutex_);
        if (!replacedWhileReading_)
            passwords_ = cleaned(passwords + passwords_);
        differs = passwords_ != passwords;
        place_ = place;
        // The callbacks are taken out under the lock and run after it is released, so they too may
        // call back into the list.
        waiting.swap(whenRead_);
    }
    read_.notify_all();
    for (auto& [context, done] : waiting) {
        // The QPointer is null once the context object has been destroyed, which skips its
        // callback.
        if (!context.isNull())
            done();
    }
    return differs;
}

void RememberedPasswords::moveToFile()
{
    std::lock_guard lock(mutex_);
    place_ = Place::file;
}

void RememberedPasswords::onChange(std::function<void()> changed)
{
    std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
}

void RememberedPasswords::changedLocked()
{
    // While the list is being read the change is kept with it once it has been read.
    if (place_ != Place::loading && changed_)
        changed_();
}

RememberedPasswords& rememberedPasswordList()
{
    static RememberedPasswords list;
    return list;
}

QStringList rememberedPasswords()
{
    return rememberedPasswordList().list();
}

void setRememberedPasswords(const QStringList& passwords)
{
    rememberedPasswordList().replace(passwords);
}

void addRememberedPassword(const QString& password)
{
    rememberedPasswordList().add(password);
}
