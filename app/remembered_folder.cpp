#include "app/remembered_folder.h"

#include "app/main_window.h"

#include <QLineEdit>
#include <QSettings>

namespace {

const QString folderKey = QStringLiteral("watchedFolder");

}  // namespace

QString rememberedFolder()
{
    return QSettings().value(folderKey).toString();
}

void rememberFolder(const QString& folder)
{
    QSettings settings;
    settings.setValue(folderKey, folder);
    // Written now rather than when the program ends, so that a crash does not lose it.
    settings.sync();
}

void keepFolderAcrossRuns(mainWindow& window)
{
    window.编辑框1->setText(rememberedFolder());
    QObject::connect(&window, &mainWindow::autoExtractStarted, &window, &rememberFolder);
}
