#pragma once
// The settings in a scratch folder instead of the user's, for as long as the object lives: the
// window program's QSettings then read and write <folder>/autoextract-test/<application>.conf.

#include "tests/support/temporary_folder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <filesystem>

class ScratchSettings {
public:
    explicit ScratchSettings(const QString& application)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder_.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("autoextract-test"));
        QCoreApplication::setApplicationName(application);
    }
    ~ScratchSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        QCoreApplication::setOrganizationName({});
        QCoreApplication::setApplicationName({});
    }
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    bool valid() const { return folder_.valid(); }
    std::filesystem::path file() const
    {
        return folder_ / "autoextract-test" / (QCoreApplication::applicationName().toStdString() + ".conf");
    }

private:
    TemporaryFolder folder_;
};
