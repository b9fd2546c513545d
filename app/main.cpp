// The program's entry: the one window, shown in the middle of the screen, until it is closed.

#include "main_window.h"
#include "qt_dialog_access.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QtDialogAccess dialogs;
    mainWindow window(dialogs);

    // The automatic extraction's handlers are bound to the window's events here.
    window.setHandlers(WindowHandlers{});

    window.showCentred();
    application.exec();
    return 0;
}
