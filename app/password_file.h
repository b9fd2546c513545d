#pragma once
// The remembered passwords as bytes, for the keyring item and for the file that keeps them where no
// keyring answers: a JSON array of strings, so that any character a password may hold comes back as
// it was. The file is written whole through a temporary file beside it, readable and writable by the
// user alone (0600).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

QByteArray passwordListBytes(const QStringList& passwords);
// Nothing for bytes that are no such list (damaged).
std::optional<QStringList> passwordListOf(const QByteArray& bytes);

// The list in the file at path: empty when there is no file, nothing when it cannot be read or
// is damaged.
std::optional<QStringList> readPasswordFile(const QString& path);
// Replaces the file (its folder made, for the user alone, when missing); false when it cannot be
// written.
bool writePasswordFile(const QString& path, const QStringList& passwords);
