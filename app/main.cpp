// The program's entry: the one window, shown in the middle of the screen, until it is closed; or,
// with --watch (or --help, --version), the watcher without a window (headless/headless_watch.h).

#include "app/desktop_notifier.h"
#include "app/kept_record.h"
#include "app/main_window.h"
#include "app/qt_dialog_access.h"
#include "app/password_storage.h"
#include "app/qt_password_access.h"
#include "app/own_folder_choice.h"
#include "app/remembered_folder.h"
#include "app/translations.h"
#include "extract/auto_extract_session.h"
#include "extract/record_store.h"
#include "extract/session_controls.h"
#include "headless/headless_watch.h"
#include "resources/archiver_bundle.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    // --watch, --help and --version need no display: they are answered before a window's
    // application object, which would insist on one, exists.
    const WatchCommandLine commandLine = parseWatchCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.action != WatchCommandLine::Action::window)
        return runHeadless(argc, argv, commandLine);

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("autoextract"));  // ties windows to the menu entry
    // The settings live in ~/.config/autoextract/autoextract.conf (or under $XDG_CONFIG_HOME).
    QCoreApplication::setOrganizationName(QStringLiteral("autoextract"));
    QCoreApplication::setApplicationName(QStringLiteral("autoextract"));
    if (installQtChineseTranslation(application) == nullptr)
        std::fputs("autoextract: Qt's Chinese translation is not installed; its dialogs speak English\n", stderr);
    // The remembered passwords, from the user's keyring (or the file that stands in for one),
    // read while the window comes up.
    PasswordStorage passwords(rememberedPasswordList(), PasswordPlaces::standard());
    QtDialogAccess dialogs;
    std::unique_ptr<AutoExtractSession> session;
    std::unique_ptr<DesktopNotifier> notifier;
    // Whatever the controls use is declared above the window, so that it is still there when the
    // window closes the session from its destructor.
    mainWindow window(dialogs, dialogs);

    // The session renders into the window; encrypted archives use the remembered passwords and
    // prompts over the window.
    session = std::make_unique<AutoExtractSession>(window.events(),
                                                   std::make_shared<QtPasswordAccess>(&window, window.uiThread()),
                                                   archiverBundle(), ExtractionTiming{}, keptRecord());
    window.setControls(controlsOf(*session, window.dialogs()));
    // A batch that needs the user, or took long, is told of on the desktop while the window is
    // behind others; a click on the notice brings the window back.
    notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus());
    QObject::connect(notifier.get(), &DesktopNotifier::clicked, &window, &mainWindow::noticeClicked);
    window.tellBatchesThrough(*notifier);
    // The last folder started on is back in the box; it is watched once 按钮2 is pressed.
    keepFolderAcrossRuns(window);
    // "解压到同名文件夹" as the user left it.
    keepOwnFolderChoiceAcrossRuns(window);

    window.showCentred();
    application.exec();
    // A password remembered just before the window closed is still written, within bounds.
    if (!passwords.waitUntilKept(std::chrono::seconds(5)))
        std::fputs("autoextract: the password list could not be written before the end\n", stderr);
    return 0;
}
