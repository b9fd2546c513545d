#pragma once
// Keeps the remembered passwords (remembered_passwords.h) where only the user can get at them: in
// the user's keyring (the Secret Service, through QtKeychain) where one answers, otherwise in a file
// only the user can read (0600, ~/.config/autoextract/passwords.json). They are read once at
// start-up and written after every change, never holding the UI thread up: the keyring's answers
// come on the event loop, and a keyring that does not answer within keyringTimeout is given up for
// the file for the rest of the run, which is said on standard error and in the list editor.
//
// Earlier versions kept the list in plain text in the settings file (key "passwords" of
// ~/.config/autoextract/autoextract.conf, readable by every user). Such a list is moved into the
// keyring or the file once, and removed from the settings only when it has been written there. A
// list left in the file while no keyring answered moves into the keyring the same way once one does.
//
// On the UI thread only.

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>

#include "app/keyring_item.h"
#include "app/remembered_passwords.h"

struct PasswordPlaces {
    // The keyring item that holds the list; none (an empty service) keeps it in the file.
    KeyringItem keyring{QStringLiteral("autoextract"), QStringLiteral("passwords")};
    QString filePath;  // the file used where no keyring answers
    std::chrono::milliseconds keyringTimeout{20000};

    // The program's places: the keyring, and the file in the user's configuration folder.
    static PasswordPlaces standard();
};

class PasswordStorage : public QObject {
    Q_OBJECT
public:
    // Starts reading the list into list at once; list must outlive this object.
    PasswordStorage(RememberedPasswords& list, PasswordPlaces places, QObject* parent = nullptr);
    ~PasswordStorage() override;

    // Runs the event loop until the list has been read and every change to it is written, at most
    // limit (the end of the program: a password added just before would be lost otherwise). True
    // when nothing is left to write.
    bool waitUntilKept(std::chrono::milliseconds limit);
    // How long the pass's worker waits for the list to be read.
    std::chrono::milliseconds readLimit() const { return places_.keyringTimeout + std::chrono::seconds(2); }

signals:
    // The list has been read, and each time it has been written.
    void kept();

private:
    void read();
    void readSettledList(RememberedPasswords::Place place, const QStringList& stored);
    void writeSoon();
    void write();
    void written();
    void giveUpKeyring(KeyringAnswer why);
    bool busy() const;

    RememberedPasswords& list_;
    const PasswordPlaces places_;
    bool reading_ = true;
    bool writing_ = false;
    bool writeAgain_ = false;
    std::atomic<bool> writePending_{false};  // a change from any thread whose write is queued
    // The plain lists of earlier runs still to remove once the list has been written.
    bool oldListsPending_ = false;
};
