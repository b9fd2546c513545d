/*
 * Picks where the record is kept: a file in the user's data folder, or memory for this run.
 */
#include "app/kept_record.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

std::shared_ptr<RecordStore> keptRecord()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/autoextract");
    // A relative location is refused, and the folder must exist or be created before the file path
    // is handed over.
    if (folder.startsWith(QLatin1Char('/')) && QDir().mkpath(folder))
        return std::make_shared<RecordStore>(
            QFile::encodeName(QDir(folder).filePath(QStringLiteral("record.tsv"))).toStdString());
    std::fputs("autoextract: no data folder; the record is kept for this run only\n", stderr);
    return std::make_shared<RecordStore>();
}
