// The program's entry: the one window, shown in the middle of the screen, until it is closed.

#include "app/main_window.h"
#include "app/qt_dialog_access.h"
#include "app/qt_password_access.h"
#include "app/remembered_folder.h"
#include "app/translations.h"
#include "extract/auto_extract_session.h"
#include "extract/session_controls.h"
#include "resources/archiver_bundle.h"

#include <QApplication>
#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("autoextract"));  // ties windows to the menu entry
    // The settings live in ~/.config/autoextract/autoextract.conf (or under $XDG_CONFIG_HOME).
    QCoreApplication::setOrganizationName(QStringLiteral("autoextract"));
    QCoreApplication::setApplicationName(QStringLiteral("autoextract"));
    if (installQtChineseTranslation(application) == nullptr)
        std::fputs("autoextract: Qt's Chinese translation is not installed; its dialogs speak English\n", stderr);
    QtDialogAccess dialogs;
    std::unique_ptr<AutoExtractSession> session;
    // Whatever the controls use is declared above the window, so that it is still there when the
    // window closes the session from its destructor.
    mainWindow window(dialogs, dialogs);

    // The session renders into the window; encrypted archives use the remembered passwords and
    // prompts over the window.
    session = std::make_unique<AutoExtractSession>(
        window.events(), std::make_shared<QtPasswordAccess>(&window, window.uiThread()), archiverBundle());
    window.setControls(controlsOf(*session, window.dialogs()));
    // The last folder started on is back in the box; it is watched once 按钮2 is pressed.
    keepFolderAcrossRuns(window);

    window.showCentred();
    application.exec();
    return 0;
}
