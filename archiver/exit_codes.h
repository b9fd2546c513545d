#pragma once
// The exit codes of the carried archiver: the same numbers the archiver it replaces has always used,
// so that callers written for it read them the same way.

namespace archiver {

enum ExitCode : int {
    ExitSuccess = 0,
    ExitWarning = 1,         // something was skipped
    ExitFatal = 2,           // unreadable or unsupported archive
    ExitChecksumError = 3,
    ExitWriteError = 5,      // e.g. disk full
    ExitCannotOpen = 6,      // the archive cannot be opened
    ExitBadCommandLine = 7,
    ExitOutOfMemory = 8,
    ExitCannotCreate = 9,    // a file or folder could not be created
    ExitNothingExtracted = 10,
    ExitPasswordNeeded = 11,
    ExitInterrupted = 255,
};

}  // namespace archiver
