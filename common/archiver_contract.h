#pragma once
// The contract between the window program and the archiver it carries: how the archiver is called,
// what its exit codes mean, and what the extraction pass does with each. Both sides build from this
// header, so a switch or a code cannot drift apart between them.
//
//   <F>/临时文件  误删/WinRAR.exe x -ibck -or -er [-p] <F>/<N> <F>/
//
// Each piece is a separate argument (no shell, no quoting), so blanks in F or N need no care. With
// -p the password comes on the archiver's standard input, never on its command line, where every
// user of the machine could read it.

#include <string>
#include <string_view>
#include <vector>

namespace common {

// The archiver's name inside the bundle and in the tool folder.
inline constexpr std::string_view archiverFileName = "WinRAR.exe";

// x: extract with the folders stored in the archive.
inline constexpr std::string_view extractCommand = "x";
// -ibck: run in the background (the archiver shows nothing either way).
inline constexpr std::string_view backgroundSwitch = "-ibck";
// -or: a file whose name is taken is renamed to stem(N).ext instead of replacing what is there.
inline constexpr std::string_view renameOnCollisionSwitch = "-or";
// -er: entries that carry the read-only attribute are left out.
inline constexpr std::string_view excludeReadOnlySwitch = "-er";
// -p: the password is the first line of standard input (the line break is not part of it).
inline constexpr std::string_view passwordFromInputSwitch = "-p";
// Marks the end of the switches: every later argument is a path, even one that starts with "-".
inline constexpr std::string_view endOfSwitches = "--";
// A destination that ends with this marks a folder (made when missing).
inline constexpr char folderMark = '/';

// The argument list the pass runs: archiver x -ibck -or -er [-p] ARCHIVE DESTINATION/.
inline std::vector<std::string> archiverCommandLine(const std::string& archiverPath, const std::string& archivePath,
                                                    const std::string& destinationFolder, bool passwordOnInput = false)
{
    std::vector<std::string> line{archiverPath, std::string(extractCommand), std::string(backgroundSwitch),
                                  std::string(renameOnCollisionSwitch), std::string(excludeReadOnlySwitch)};
    if (passwordOnInput)
        line.emplace_back(passwordFromInputSwitch);
    line.push_back(archivePath);
    line.push_back(destinationFolder + folderMark);
    return line;
}

// The archiver's exit codes. When several things happen in one run the gravest is given.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitWarning = 1,  // something was skipped
    ExitFatal = 2,    // unreadable or unsupported archive
    ExitChecksumError = 3,
    ExitWriteError = 5,  // e.g. disk full
    ExitCannotOpen = 6,  // the archive cannot be opened
    ExitBadCommandLine = 7,
    ExitOutOfMemory = 8,
    ExitCannotCreate = 9,  // a file or folder could not be created or moved into place
    ExitNothingExtracted = 10,
    ExitPasswordNeeded = 11,  // encrypted and no password given; nothing was extracted
    ExitWrongPassword = 12,   // the password given does not open it; nothing was extracted
    ExitInterrupted = 255,    // stopped by a signal; the partial extraction was removed
};

// What the pass does with the archiver's result:
//   ExitSuccess                  → "处理完毕！", the archive is filed away;
//   ExitPasswordNeeded, ExitWrongPassword → the archive stays in F while passwords are tried and
//                                  the user is asked for one;
//   any other code, or no start  → "解压失败：" + N, the archive is filed away all the same, so that
//                                  a broken archive is not tried again at every check;
//   stopped because the window closes (ExitInterrupted or killed) → nothing is shown or filed:
//                                  the archive stays in F and is handled in full at the next start.
// exitStatus is runProgram's: the exit code, or -1 when the archiver was ended by a signal.
inline bool extractedCompletely(int exitStatus)
{
    return exitStatus == ExitSuccess;
}

}  // namespace common
