/*
 * Converts a password list to and from a compact JSON array of strings, and reads or replaces the
 * file that holds it. Reading treats a missing file as an empty list and an unreadable or
 * malformed one as nothing; writing creates a missing folder for the owner alone before handing
 * the bytes to replaceFileContents.
 */
#include "app/password_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "platform/file_operations.h"

QByteArray passwordListBytes(const QStringList& passwords)
{
    return QJsonDocument(QJsonArray::fromStringList(passwords)).toJson(QJsonDocument::Compact);
}

// Any parse error, a top level that is not an array, or a single non-string element rejects the
// whole list rather than keeping the strings around it; an empty array gives an empty list.
std::optional<QStringList> passwordListOf(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList passwords;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        passwords.append(value.toString());
    }
    return passwords;
}

std::optional<QStringList> readPasswordFile(const QString& path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    // A missing file is not damage: the caller starts from an empty list.
    if (!QFileInfo::exists(path))
        return QStringList();
    // A password list is a few kilobytes; anything far larger is no list of ours.
    const std::optional<std::string> bytes = readWholeFile(file, 16u << 20);
    if (!bytes)
        return std::nullopt;
    return passwordListOf(QByteArray::fromStdString(*bytes));
}

bool writePasswordFile(const QString& path, const QStringList& passwords)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            return false;
        // Permissions are set only on a folder made here; a folder that already exists keeps its
        // own.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray bytes = passwordListBytes(passwords);
    // replaceFileContents makes the new file 0600 before a byte is written into it.
    return replaceFileContents(
        QFile::encodeName(path).toStdString(),
        ByteBlock(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
}
