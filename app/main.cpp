// The program's entry: the one window, shown in the middle of the screen, until it is closed.

#include "extract/auto_extractor.h"
#include "app/main_window.h"
#include "app/qt_dialog_access.h"
#include "resources/archiver_bundle.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("autoextract"));  // ties windows to the menu entry
    QtDialogAccess dialogs;
    std::unique_ptr<AutoExtractor> extractor;
    // Whatever the handlers use is declared above the window, so that it is still there when the
    // window's will-be-destroyed handler runs from the window's destructor.
    mainWindow window(dialogs);

    // The automatic extraction's handlers are bound to the window's events here, with
    // window.access() for the controls and window.dialogs() for the dialogs.
    extractor = std::make_unique<AutoExtractor>(window.access(), window.dialogs(), archiverBundle());
    window.setHandlers(WindowHandlers{[&extractor] { extractor->startAutoExtract(); },
                                      [&extractor] { extractor->onCheckTick(); },
                                      [&extractor] { extractor->removeToolFolder(); }});

    window.showCentred();
    application.exec();
    return 0;
}
