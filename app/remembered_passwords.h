#pragma once
// The passwords that opened archives before, tried in their order on every encrypted archive; the
// user edits the list from the window's context menu. The list lives in memory, safe from any
// thread and never waiting for a disk or a keyring; PasswordStorage (password_storage.h) reads it
// once at start-up, from the user's keyring or the file that stands in for one, and keeps every
// change there.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class RememberedPasswords {
public:
    // Where the list is kept. loading until PasswordStorage has read it.
    enum class Place { loading, keyring, file };

    // The list now, in its order. Never waits: while the list is still being read it holds only
    // what was added meanwhile.
    QStringList list() const;
    // The list once it has been read, waiting for that at most the limit PasswordStorage set (from a
    // worker: the UI thread is the one that reads it).
    QStringList listOnceRead() const;
    // Replaces the list; empty entries and repeats are dropped, the order is kept.
    void replace(const QStringList& passwords);
    // Adds password to the end of the list unless it is there.
    void add(const QString& password);

    Place place() const;
    // The file that keeps the list where no keyring answers.
    QString filePath() const;
    // Calls done on the UI thread once the list has been read (at once when it has been), unless
    // context is gone by then.
    void whenRead(QObject* context, std::function<void()> done);

    // For PasswordStorage, on the UI thread.
    // Starts over: nothing read, nothing to keep, the file that stands in for the keyring, and how
    // long listOnceRead waits.
    void beginReading(const QString& filePath, std::chrono::milliseconds readLimit);
    // The list has been read from place: what was added meanwhile goes after it. True when the list
    // now differs from what place holds (it must be written).
    bool finishReading(Place place, const QStringList& passwords);
    // The keyring stopped answering: the list is kept in the file from now on.
    void moveToFile();
    // Called (from any thread, with the list's lock held) whenever the list changes after it has
    // been read; null for none.
    void onChange(std::function<void()> changed);

private:
    void changedLocked();

    mutable std::mutex mutex_;
    mutable std::condition_variable read_;
    Place place_ = Place::loading;
    QString filePath_;
    std::chrono::milliseconds readLimit_{0};
    QStringList passwords_;
    bool replacedWhileReading_ = false;
    std::function<void()> changed_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> whenRead_;
};

// The program's list: the one the pass, the prompt and the list editor share.
RememberedPasswords& rememberedPasswordList();

// Shorthands for rememberedPasswordList().
QStringList rememberedPasswords();
void setRememberedPasswords(const QStringList& passwords);
void addRememberedPassword(const QString& password);
