#include "app/own_folder_choice.h"

#include "app/main_window.h"

#include <QAction>
#include <QSettings>

namespace {

const QString ownFolderKey = QStringLiteral("extractIntoOwnFolder");

}  // namespace

bool rememberedOwnFolderChoice()
{
    return QSettings().value(ownFolderKey, false).toBool();
}

void rememberOwnFolderChoice(bool on)
{
    QSettings settings;
    settings.setValue(ownFolderKey, on);
    // Written now rather than when the program ends, so that a crash does not lose it.
    settings.sync();
}

void keepOwnFolderChoiceAcrossRuns(mainWindow& window)
{
    window.intoOwnFolderItem()->setChecked(rememberedOwnFolderChoice());
    QObject::connect(&window, &mainWindow::extractIntoOwnFolderChosen, &window, &rememberOwnFolderChoice);
}
