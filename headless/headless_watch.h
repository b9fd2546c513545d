#pragma once
// The program without a window: autoextract --watch FOLDER [--json], --help, --version. The same
// session the windows drive (extract/auto_extract_session.h) on the same one-second check, started
// on FOLDER with the same refusals, the tool folder and its lock, the storage folder, the
// remembered passwords and the record; its events become lines on standard output
// (watch_printer.h). Only a Qt core application exists, so no display is needed. SIGTERM and
// SIGINT end it as closing the window does: the running archiver is stopped (it removes what it
// staged, and the archive stays for the next start), the tool folder is removed, exit 0.

#include "headless/watch_command_line.h"

// Answers a command line whose action is not the window's; the program's exit code.
int runHeadless(int argc, char* argv[], const WatchCommandLine& commandLine);
