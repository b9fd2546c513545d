#pragma once
// One item of the user's keyring (the Secret Service, through QtKeychain), read and written without
// ever waiting for the keyring: each call returns at once and its answer comes later on the UI
// thread, within the time given, whatever the keyring does (a keyring daemon that hangs, or one
// waiting for the user to unlock it, gives timedOut).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

enum class KeyringAnswer {
    done,         // read or written
    notFound,     // read: there is no such item yet
    unavailable,  // no keyring service, or it refused
    timedOut,     // no answer within the time given
};

struct KeyringItem {
    QString service;
    QString key;
};

// From the UI thread. answer is called once, on the UI thread, unless context is gone by then; a
// late answer from the keyring after a timeout is dropped.
void readKeyringItem(const KeyringItem& item, std::chrono::milliseconds timeout, QObject* context,
                     std::function<void(KeyringAnswer, QByteArray)> answer);
void writeKeyringItem(const KeyringItem& item, const QByteArray& data, std::chrono::milliseconds timeout,
                      QObject* context, std::function<void(KeyringAnswer)> answer);
