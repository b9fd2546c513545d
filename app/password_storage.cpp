/*
 * Loads the remembered password list at start-up from the keyring or, failing that, the owner-only
 * file, merges in lists left under the old settings key or in the file, and writes the list back
 * after each change. read asks the keyring; done or notFound settles there, any other answer goes
 * through giveUpKeyring to the file, and both end in readSettledList. Writes are serialised by
 * writing_ and writeAgain_; kept is emitted once reading needs no write and after each completed
 * write.
 */
#include "app/password_storage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "app/password_file.h"

namespace {

// Where earlier versions kept the list, in plain text.
const QString oldSettingsKey = QStringLiteral("passwords");

QStringList oldSettingsList()
{
    return QSettings().value(oldSettingsKey).toStringList();
}

void say(const QString& text)
{
    std::fprintf(stderr, "autoextract: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

PasswordPlaces PasswordPlaces::standard()
{
    PasswordPlaces places;
    places.filePath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/autoextract/passwords.json");
    return places;
}

PasswordStorage::PasswordStorage(RememberedPasswords& list, PasswordPlaces places, QObject* parent)
    : QObject(parent), list_(list), places_(std::move(places))
{
    list_.beginReading(places_.filePath, readLimit());
    // Changes come from any thread; they are written on this one.
    list_.onChange([this] {
        // Set on the changing thread itself, so busy() is true before the queued writeSoon runs
        // and waitUntilKept waits for it.
        writePending_ = true;
        QMetaObject::invokeMethod(this, &PasswordStorage::writeSoon, Qt::QueuedConnection);
    });
    read();
}

PasswordStorage::~PasswordStorage()
{
    list_.onChange(nullptr);
}

void PasswordStorage::read()
{
    // An empty service means no keyring at all: the file is used at once, and giveUpKeyring says
    // nothing on standard error.
    if (places_.keyring.service.isEmpty()) {
        giveUpKeyring(KeyringAnswer::unavailable);
        return;
    }
    readKeyringItem(places_.keyring, places_.keyringTimeout, this, [this](KeyringAnswer answer, QByteArray data) {
        if (answer == KeyringAnswer::done || answer == KeyringAnswer::notFound) {
            std::optional<QStringList> stored = answer == KeyringAnswer::done ? passwordListOf(data) : QStringList();
            if (!stored) {
                say(QStringLiteral("the password list in the keyring is damaged; it starts empty"));
                stored = QStringList();
            }
            readSettledList(RememberedPasswords::Place::keyring, *stored);
            return;
        }
        giveUpKeyring(answer);
    });
}

void PasswordStorage::giveUpKeyring(KeyringAnswer why)
{
    if (why == KeyringAnswer::timedOut)
        say(QStringLiteral("the keyring did not answer in %1 s; the passwords are kept in %2, which only you can read")
                .arg(places_.keyringTimeout.count() / 1000.0)
                .arg(places_.filePath));
    else if (!places_.keyring.service.isEmpty())
        say(QStringLiteral("no keyring is available; the passwords are kept in %1, which only you can read")
                .arg(places_.filePath));
    // Once the read has settled, giving up can only come from a failed keyring write: the list
    // just moves its place to the file, and the caller writes it there.
    if (!reading_) {
        list_.moveToFile();
        return;
    }
    std::optional<QStringList> stored = readPasswordFile(places_.filePath);
    if (!stored) {
        say(QStringLiteral("%1 cannot be read; the password list starts empty").arg(places_.filePath));
        stored = QStringList();
    }
    readSettledList(RememberedPasswords::Place::file, *stored);
}

void PasswordStorage::readSettledList(RememberedPasswords::Place place, const QStringList& stored)
{
    // What earlier runs left elsewhere joins the list after what this place holds: the plain list
    // of the settings, and, into the keyring, the file's list of a run that had none.
    QStringList found = stored;
    const QStringList old = oldSettingsList();
    found += old;
    bool fileLeft = false;
    // Only into the keyring: when the place is the file, stored already is that file's list.
    if (place == RememberedPasswords::Place::keyring && QFile::exists(places_.filePath)) {
        found += readPasswordFile(places_.filePath).value_or(QStringList());
        fileLeft = true;
    }
    // Also true when the key exists but holds an empty list, so the leftover key is still removed
    // after the write.
    oldListsPending_ = !old.isEmpty() || QSettings().contains(oldSettingsKey) || fileLeft;
    reading_ = false;
    // A write is needed when finishReading reports a change or anything was merged in; otherwise
    // the read alone emits kept.
    const bool differs = list_.finishReading(place, found) || found != stored;
    if (differs || oldListsPending_)
        write();
    else
        emit kept();
}

void PasswordStorage::writeSoon()
{
    writePending_ = false;
    if (reading_)
        return;  // written once the list has been read
    write();
}

void PasswordStorage::write()
{
    if (writing_) {
        writeAgain_ = true;  // the list changed while it was being written
        return;
    }
    const QStringList passwords = list_.list();
    if (list_.place() == RememberedPasswords::Place::keyring) {
        writing_ = true;
        writeKeyringItem(places_.keyring, passwordListBytes(passwords), places_.keyringTimeout, this,
                         [this](KeyringAnswer answer) {
                             writing_ = false;
                             // On failure the list moves to the file through giveUpKeyring, and
                             // write runs again, this time taking the file branch.
                             if (answer == KeyringAnswer::done)
                                 return written();
                             giveUpKeyring(answer);
                             write();
                         });
        return;
    }
    if (!writePasswordFile(places_.filePath, passwords)) {
        say(QStringLiteral("the password list cannot be written to %1").arg(places_.filePath));
        return;
    }
    written();
}

void PasswordStorage::written()
{
    // Old copies are removed only after the merged list has been stored, so a failed file write
    // leaves them for the next run.
    if (oldListsPending_) {
        oldListsPending_ = false;
        QSettings settings;
        settings.remove(oldSettingsKey);
        settings.sync();
        // The file's list is in the keyring now; the file goes.
        if (list_.place() == RememberedPasswords::Place::keyring)
            QFile::remove(places_.filePath);
    }
    if (writeAgain_) {
        writeAgain_ = false;
        write();
        return;
    }
    emit kept();
}

bool PasswordStorage::waitUntilKept(std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Spins a short event loop in 20 ms slices so that keyring answers and queued writes are
    // delivered, until busy clears or limit passes.
    while (busy() && elapsed.elapsed() < limit.count()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !busy();
}

bool PasswordStorage::busy() const
{
    // writePending_ covers a change whose write is queued but not yet run; writeAgain_ covers a
    // change made during a keyring write.
    return reading_ || writing_ || writeAgain_ || writePending_;
}
