#pragma once
// The passwords that opened archives before, in the user's settings (QSettings, key "passwords"),
// tried in their order on every encrypted archive. The user edits the list from the window's
// context menu. They are kept as they were typed, as archivers' password managers keep them, so
// the settings file is only for its owner's eyes (QSettings writes it for the user alone).
// Safe from any thread.

#include <QString>
#include <QStringList>

QStringList rememberedPasswords();
// Replaces the list; empty entries and repeats are dropped, the order is kept.
void setRememberedPasswords(const QStringList& passwords);
// Adds password to the end of the list unless it is there.
void addRememberedPassword(const QString& password);
