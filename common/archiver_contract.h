#pragma once
// The contract between the window program and the archiver it carries: how the archiver is called,
// what its exit codes mean, and what the extraction pass does with each. Both sides build from this
// header, so a switch or a code cannot drift apart between them.
//
//   <F>/临时文件  误删/WinRAR.exe x -ibck -or -er [-p] [-own:<X>] <F>/<N> <F>/
//
// Each piece is a separate argument (no shell, no quoting), so blanks in F or N need no care. With
// -p the password comes on the archiver's standard input, never on its command line, where every
// user of the machine could read it.

#include <cstdint>
#include <optional>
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
// -own:X: an archive whose entries do not all sit under one top-level name is extracted into a
// folder X of its own in the destination, X(1), X(2), … when X is taken by a file or folder there.
// An archive of one top-level folder or one file is extracted as without it. X is one name, no path.
inline constexpr std::string_view ownFolderSwitch = "-own:";
// Marks the end of the switches: every later argument is a path, even one that starts with "-".
inline constexpr std::string_view endOfSwitches = "--";
// A destination that ends with this marks a folder (made when missing).
inline constexpr char folderMark = '/';

// The argument list the pass runs: archiver x -ibck -or -er [-p] [-own:X] ARCHIVE DESTINATION/.
inline std::vector<std::string> archiverCommandLine(const std::string& archiverPath, const std::string& archivePath,
                                                    const std::string& destinationFolder, bool passwordOnInput = false,
                                                    const std::optional<std::string>& ownFolder = std::nullopt)
{
    std::vector<std::string> line{archiverPath, std::string(extractCommand), std::string(backgroundSwitch),
                                  std::string(renameOnCollisionSwitch), std::string(excludeReadOnlySwitch)};
    if (passwordOnInput)
        line.emplace_back(passwordFromInputSwitch);
    if (ownFolder)
        line.push_back(std::string(ownFolderSwitch) + *ownFolder);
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

// What the exit code alone does not tell: which of the failures behind one code it was. The
// archiver decides it where it decides the failure and keeps the one that goes with the exit code
// it gives (the first of the gravest failures); the pass shows its own words for each.
enum class FailureCause {
    none,                    // nothing beyond the exit code (a success, or no cause of its own)
    unsupportedFormat,       // exit 2: not an archive of a known format, or a method, format or
                             // feature the readers do not know
    encrypted7zUnsupported,  // exit 2: an encrypted 7z, which no password can open here
    missingVolume,           // exit 2: a later volume of the set is missing; exit 10: a later
                             // volume was given instead of the first
    damaged,                 // exit 2: the archive's structure cannot be read or is refused
    diskFull,                // exit 5: the free space above the reserve ran out, or the disk is full
    writeFailed,             // exit 5: writing failed for another reason
};

// Each cause's spelling on the cause line; it never changes, so that older and newer builds of
// the two programs understand each other.
std::string_view wireSpelling(FailureCause cause);
std::optional<FailureCause> causeFromWireSpelling(std::string_view spelling);

// The archiver's last line on standard error names the run's cause: the tag, then the spelling.
//
//   /autoextract-cause damaged
//
// No message line can start like this: every message the archiver writes is one line that starts
// with the archiver's own name and ": " (archiver/problem_log.h); the name is the last component of
// the path it was started by, so it holds no "/" (nor "\" on Windows), and the names of entries and
// archives inside messages have their control characters, line breaks among them, escaped, so none
// can begin a line of its own. The libraries' own messages are muted while they work.
inline constexpr std::string_view causeLineTag = "/autoextract-cause ";

// "/autoextract-cause <spelling>\n"
std::string causeLine(FailureCause cause);

// The cause on the last cause line of an archiver's standard error; nothing when there is none
// or its spelling is unknown (an older or another archiver): the exit code alone then says what
// happened. Message lines are never read.
std::optional<FailureCause> lastFailureCause(std::string_view errorOutput);

// What a run wrote into the destination: the files, folders and links it extracted, and the bytes
// of file data it wrote, kept or not (a run stopped for want of space removes what it staged, but
// the disk was written all the same). When the pass sets writtenTotalsVariable in the archiver's
// environment (the command line stays the one above), every run that got as far as reading its
// command line ends its standard error with this line, and then the cause line, if any:
//
//   /autoextract-written 12 40960
//
// Like the cause line, no message line can start like this. Run by hand, the archiver says nothing
// of it.
struct WrittenTotals {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    bool operator==(const WrittenTotals&) const = default;
};
inline constexpr std::string_view writtenLineTag = "/autoextract-written ";
// "AUTOEXTRACT_WRITTEN_TOTALS=1" asks for the line.
inline constexpr std::string_view writtenTotalsVariable = "AUTOEXTRACT_WRITTEN_TOTALS";
inline constexpr std::string_view writtenTotalsRequest = "AUTOEXTRACT_WRITTEN_TOTALS=1";

// "/autoextract-written <entries> <bytes>\n"
std::string writtenLine(const WrittenTotals& totals);

// The totals on the last written line of an archiver's standard error; nothing when there is none
// or it does not hold exactly two decimal numbers.
std::optional<WrittenTotals> lastWrittenTotals(std::string_view errorOutput);

// Where a run with -own:X put the archive's entries when it gave them a folder of their own: X, or
// X(N) when X was taken. Asked for as the written line is, it comes before that line, only from a
// run that made the folder; the name has no control characters (the archiver puts "_" in their
// place), so it cannot end the line early.
//
//   /autoextract-own-folder 照片(1)
inline constexpr std::string_view ownFolderLineTag = "/autoextract-own-folder ";

// "/autoextract-own-folder <name>\n"
std::string ownFolderLine(const std::string& folderName);

// The name on the last own-folder line of an archiver's standard error; nothing when there is
// none (the entries went into the destination itself) or it is empty.
std::optional<std::string> lastOwnFolder(std::string_view errorOutput);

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
