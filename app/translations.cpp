#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* installQtChineseTranslation(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    // qtbase_zh_CN.qm holds the texts of Qt's widgets and dialogs (Debian: qt6-translations-l10n).
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return translator;
    delete translator;
    return nullptr;
}
