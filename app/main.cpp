// The program's entry: the one window, shown in the middle of the screen, until it is closed.

#include "extract/auto_extractor.h"
#include "app/main_window.h"
#include "app/qt_dialog_access.h"
#include "app/qt_password_access.h"
#include "app/remembered_folder.h"
#include "app/translations.h"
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
    std::unique_ptr<AutoExtractor> extractor;
    // Whatever the handlers use is declared above the window, so that it is still there when the
    // window's will-be-destroyed handler runs from the window's destructor.
    mainWindow window(dialogs, dialogs);

    // The automatic extraction's handlers are bound to the window's events here, with
    // window.access() for the controls and window.dialogs() for the dialogs.
    // Encrypted archives: the remembered passwords, and prompts over the window.
    extractor = std::make_unique<AutoExtractor>(window.access(), window.dialogs(),
                                                std::make_shared<QtPasswordAccess>(&window), archiverBundle());
    window.setHandlers(
        WindowHandlers{[&extractor] { extractor->startAutoExtract(); }, [&extractor] { extractor->onCheckTick(); },
                       [&extractor] { extractor->removeToolFolder(); }, [&extractor] { return extractor->records(); }});
    // The last folder started on is back in the box; it is watched once 按钮2 is pressed.
    keepFolderAcrossRuns(window);

    window.showCentred();
    application.exec();
    return 0;
}
