#include "headless/headless_watch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/application_wake.h"
#include "app/kept_record.h"
#include "app/password_storage.h"
#include "app/remembered_passwords.h"
#include "extract/auto_extract_session.h"
#include "extract/window_link.h"
#include "extract/window_texts.h"
#include "headless/declining_password_access.h"
#include "headless/termination_signals.h"
#include "headless/watch_printer.h"
#include "resources/archiver_bundle.h"

namespace {

// Whether a D-Bus session may be there to reach a keyring through: its address, or the socket
// libdbus falls back to. A server usually has neither, and asking would only wait for nothing.
bool sessionBusMayAnswer()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The window's places, but nobody waits for a keyring that is not there: without a session bus the
// list is in its file from the start, with one line on standard error saying so; a bus without a
// keyring that answers is given a few seconds, not the window's twenty.
PasswordPlaces watcherPasswordPlaces()
{
    PasswordPlaces places = PasswordPlaces::standard();
    if (sessionBusMayAnswer()) {
        places.keyringTimeout = std::chrono::seconds(5);
        return places;
    }
    places.keyring.service.clear();
    std::fprintf(stderr, "autoextract: no D-Bus session; the passwords are kept in %s, which only you can read\n",
                 places.filePath.toLocal8Bit().constData());
    return places;
}

void printLine(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // A pipe or the journal gets every line as it happens, not a buffer's worth at the end.
    std::fflush(stdout);
}

// The folder as given, made absolute from the working folder, so that the record and the lines
// name it wholly. Only "." steps go; "link/.." is left for the system to resolve, which may lead
// elsewhere than dropping both would.
std::string absoluteFolder(const std::string& given)
{
    if (given.empty())
        return given;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error)
        return given;
    std::filesystem::path folder;
    for (const std::filesystem::path& step : absolute) {
        if (step != "." && !step.empty())
            folder /= step;
    }
    return folder.string();
}

WatchExit exitFor(StartOutcome::Kind kind)
{
    switch (kind) {
    case StartOutcome::Kind::started:
        return WatchExit::ended;
    case StartOutcome::Kind::folderInUse:
        return WatchExit::folderInUse;
    case StartOutcome::Kind::installFailed:
        return WatchExit::installFailed;
    case StartOutcome::Kind::noFolder:
    case StartOutcome::Kind::refusedFolder:
    case StartOutcome::Kind::folderMissing:
    case StartOutcome::Kind::declined:
        break;
    }
    return WatchExit::folderRefused;
}

int watch(int argc, char* argv[], const WatchCommandLine& commandLine)
{
    QCoreApplication application(argc, argv);
    // The window's settings folder: ~/.config/autoextract (or under $XDG_CONFIG_HOME).
    QCoreApplication::setOrganizationName(QStringLiteral("autoextract"));
    QCoreApplication::setApplicationName(QStringLiteral("autoextract"));
    // A reader that goes away (`| head`, a closed terminal) must not end the watcher between an
    // archiver's start and its clean-up: lines written then are lost, nothing else. The archiver
    // starts with every signal's default action again.
    std::signal(SIGPIPE, SIG_IGN);
    // First, so that a signal during the start is taken as soon as the loop runs.
    TerminationSignals stopSignals;
    if (!stopSignals.installed())
        std::fputs("autoextract: SIGTERM and SIGINT cannot be caught; they end the program without cleaning up\n",
                   stderr);
    QObject::connect(&stopSignals, &TerminationSignals::received, &application, &QCoreApplication::quit);

    const auto format = commandLine.json ? event_lines::Format::json : event_lines::Format::text;
    WatchPrinter printer(format, printLine);
    WindowLink link(wakeThroughTheApplication);
    ExtractionTiming timing;
    // No window waits for the close: an archiver removing a large staging folder is given the time.
    timing.closeWaitLimit = std::chrono::seconds(20);
    AutoExtractSession session(link.eventsFor(printer), std::make_shared<DecliningPasswordAccess>(), archiverBundle(),
                               timing, keptRecord());
    SessionControls controls;
    controls.tick = [&session] { session.tick(); };
    controls.close = [&session] { session.close(); };
    link.setControls(std::move(controls));
    session.setExtractIntoOwnFolder(commandLine.intoOwnFolders);

    const std::string folder = absoluteFolder(commandLine.folder);
    // No question before a start on a folder full of archives: whoever runs the watcher on it
    // wants them extracted, and nobody is there to answer.
    const StartOutcome outcome = session.start(folder);
    if (outcome.kind != StartOutcome::Kind::started) {
        link.close();
        std::fprintf(stderr, "autoextract: %s\n", window_texts::startMessage(outcome).c_str());
        return static_cast<int>(exitFor(outcome.kind));
    }

    // Read once the folder is taken: a refused start says nothing about passwords.
    PasswordStorage passwords(rememberedPasswordList(), watcherPasswordPlaces());
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &application, [&link] { link.tick(); });
    check.start(checkPeriodWhileWatching);
    application.exec();

    check.stop();
    // As the window closes: workers turned away, the session closed (the archiver stopped, the tool
    // folder removed), the hand-off let go.
    link.close();
    printLine(event_lines::stoppedLine(format, std::chrono::system_clock::now(), folder));
    if (!passwords.waitUntilKept(std::chrono::seconds(5)))
        std::fputs("autoextract: the password list could not be written before the end\n", stderr);
    return static_cast<int>(WatchExit::ended);
}

}  // namespace

int runHeadless(int argc, char* argv[], const WatchCommandLine& commandLine)
{
    switch (commandLine.action) {
    case WatchCommandLine::Action::help:
        std::fputs(watchHelpText().c_str(), stdout);
        return static_cast<int>(WatchExit::ended);
    case WatchCommandLine::Action::version:
        std::printf("autoextract %s\n", AUTOEXTRACT_VERSION);
        return static_cast<int>(WatchExit::ended);
    case WatchCommandLine::Action::invalid:
        std::fprintf(stderr, "autoextract: %s\n用法见 autoextract --help\n", commandLine.error.c_str());
        return static_cast<int>(WatchExit::badUsage);
    case WatchCommandLine::Action::watch:
        return watch(argc, argv, commandLine);
    case WatchCommandLine::Action::window:
        break;
    }
    return static_cast<int>(WatchExit::badUsage);
}
