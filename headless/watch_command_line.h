#pragma once
// The program's command line: without options it is the window; --watch FOLDER (with --json and
// --into-folders),
// --help and --version are the watcher without a window (headless_watch.h), which a server with no
// display runs. Decided before any Qt application exists, for a window's QApplication cannot start
// without a display.

#include <string>
#include <vector>

struct WatchCommandLine {
    enum class Action {
        window,   // no option of ours: the window program, which Qt's own options go to
        watch,    // --watch FOLDER
        help,     // --help, -h
        version,  // --version
        invalid,  // an option of ours used wrongly, or an unknown one beside them
    };
    Action action = Action::window;
    std::string folder;  // watch: as given
    bool json = false;   // watch: one JSON object a line instead of text
    // watch: an archive whose entries do not all sit under one top-level name goes into a folder
    // of its own, as "解压到同名文件夹" does in the window.
    bool intoOwnFolders = false;
    std::string error;  // invalid: what is wrong, for standard error
};

// arguments: the program's arguments after its name.
WatchCommandLine parseWatchCommandLine(const std::vector<std::string>& arguments);

// How the watcher ends, for scripts and for systemd's RestartPreventExitStatus.
enum class WatchExit : int {
    ended = 0,          // stopped by SIGTERM or SIGINT, cleanly; also --help and --version
    badUsage = 2,       // the command line
    folderRefused = 3,  // no folder, a folder that is not there, the root or the home folder
    folderInUse = 4,    // another watcher or window watches the folder
    installFailed = 5,  // the archiver could not be put into the tool folder
};

// What --help prints.
std::string watchHelpText();
