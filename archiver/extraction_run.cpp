/*
 * Runs one extraction: opens the archive and refuses anything that is not a plain file, detects
 * its format, opens or makes the destination folder, and creates a staging folder named after this
 * process's id inside it. A Writer built from the options is the reader's sink. After the read,
 * finishFiles runs before reportReadOutcome, which reads log.exitCode() to decide between a new
 * line and a bare note. A password outcome abandons everything the writer staged, while any other
 * outcome completes it and keeps what was whole. The staging lock is released by a local
 * destructor on every return after it is taken.
 */
#include "archiver/extraction_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archiver/file_system.h"
#include "archiver/format_detection.h"
#include "archiver/interruption.h"
#include "archiver/origin_mark.h"
#include "archiver/staging.h"
#include "archiver/writer.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

// Adds only the surrounding quotes and escapes nothing, so a path a"b becomes "a"b".
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The own folder's name as this system can hold it, with "_" for each control character: the name
// goes on a line of its own to the pass (common::ownFolderLine), which a line break would end early.
std::string ownFolderNameForThisSystem(std::string name)
{
    // Only bytes below 0x20 and 0x7f are replaced, so "a\nb" becomes "a_b" while UTF-8 bytes (0x80
    // and up) pass unchanged.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return nameForThisSystem(std::move(name));
}

// Turns the read's outcome into the log's exit code and at most one line; Ok adds nothing.
void reportReadOutcome(ReadOutcome outcome, const std::string& message, const Options& options, ArchiveFormat format,
                       ProblemLog& log)
{
    const std::string archive = quoted(options.archivePath);
    switch (outcome) {
    case ReadOutcome::Ok:
        return;
    case ReadOutcome::Fatal:
        // An Unknown format means detection found no known signature, so a fatal read is reported
        // as "not an archive" rather than as damage.
        if (format == ArchiveFormat::Unknown)
            log.report(ExitFatal, FailureCause::unsupportedFormat,
                       archive + ": not a zip, rar, 7z or iso archive (" + message + ")");
        else
            log.report(ExitFatal, FailureCause::damaged, archive + ": the archive is damaged: " + message);
        return;
    case ReadOutcome::Unsupported:
        log.report(ExitFatal, FailureCause::unsupportedFormat, archive + ": unsupported: " + message);
        return;
    case ReadOutcome::EncryptedSevenZip:
        log.report(ExitFatal, FailureCause::encrypted7zUnsupported, archive + ": " + message);
        return;
    case ReadOutcome::MissingVolume:
        log.report(ExitFatal, FailureCause::missingVolume, archive + ": " + message);
        return;
    case ReadOutcome::ChecksumError:
        // The damaged files were named one by one already; a damaged archive as a whole is said here.
        if (log.exitCode() == ExitChecksumError || message.empty())
            log.note(ExitChecksumError);
        else
            log.report(ExitChecksumError, archive + ": checksum error: " + message);
        return;
    case ReadOutcome::CannotOpen:
        log.report(ExitCannotOpen, archive + ": cannot open: " + message);
        return;
    case ReadOutcome::OutOfMemory:
        log.report(ExitOutOfMemory, archive + ": out of memory" + (message.empty() ? "" : ": " + message));
        return;
    case ReadOutcome::PasswordNeeded:
        // With a password given, this outcome means the password did not open the archive; the
        // line is written only once.
        if (options.password) {
            // The reader could not open what the password should have opened (encrypted headers).
            if (log.exitCode() != ExitWrongPassword)
                log.report(ExitWrongPassword,
                           archive + ": the password is wrong" + (message.empty() ? std::string() : ": " + message));
            return;
        }
        // Encrypted entries were reported one by one; an encrypted archive as a whole is said here.
        if (message.empty() || log.exitCode() == ExitPasswordNeeded)
            log.note(ExitPasswordNeeded);
        else
            log.report(ExitPasswordNeeded, archive + ": encrypted, a password is needed: " + message);
        return;
    case ReadOutcome::NotFirstVolume:
        log.report(ExitNothingExtracted, FailureCause::missingVolume, archive + ": " + message);
        return;
    case ReadOutcome::Interrupted:
        // An interruption is handed to stopForInterruption instead of being logged.
        stopForInterruption();
    }
}

}  // namespace

ExitCode runExtraction(const Options& options, ProblemLog& log)
{
    // UniqueFd closes the descriptor on every return below.
    common::UniqueFd archiveFd(openArchiveFile(options.archivePath));
    FileStatus archiveStatus;
    if (archiveFd.get() < 0 || !statOf(archiveFd.get(), archiveStatus)) {
        log.report(ExitCannotOpen, "cannot open " + quoted(options.archivePath) + ": " + std::strerror(errno));
        return log.exitCode();
    }
    // A folder or device that opened without error is still refused.
    if (archiveStatus.kind != FileKind::File) {
        log.report(ExitCannotOpen, "cannot open " + quoted(options.archivePath) + ": not a file");
        return log.exitCode();
    }
    const ArchiveFormat format = detectFormat(archiveFd.get());

    // Folders are made only for a destination ending in "/"; whether that worked shows when the
    // folder is opened below.
    if (options.destinationMarkedAsFolder)
        makeFolders(options.destination);
    common::UniqueFd destinationFd(openDestinationFolder(options.destination));
    if (destinationFd.get() < 0) {
        // errno is copied before the string building and log calls that follow can change it.
        const int error = errno;
        // A missing destination, or one that is no folder, without a trailing "/" is a
        // command-line mistake (7); every other failure is ExitCannotCreate (9).
        if (!options.destinationMarkedAsFolder && (error == ENOENT || error == ENOTDIR)) {
            log.report(ExitBadCommandLine,
                       quoted(options.destination) + " is no folder (a destination folder to be made ends with /)");
        } else {
            log.report(ExitCannotCreate, "cannot open the destination folder " + quoted(options.destination) + ": " +
                                             std::strerror(error));
        }
        return log.exitCode();
    }

    // Leftovers of earlier runs are cleared first; the pid in the name keeps concurrent runs in
    // one destination apart.
    removeStaleStagingFolders(destinationFd.get());
    const std::string stagingName = stagingFolderName(::getpid());
    if (!makeFolderAt(destinationFd.get(), stagingName)) {
        log.report(ExitCannotCreate,
                   "cannot create the staging folder in " + quoted(options.destination) + ": " + std::strerror(errno));
        return log.exitCode();
    }
    setStagingFolderToRemove(destinationFd.get(), stagingName);
    keepStagingLock(holdStagingFolder(destinationFd.get(), stagingName));
    // However the run ends, its lock is let go with it.
    struct LockRelease {
        ~LockRelease() { releaseStagingLock(); }
    } releaseLockAtEnd;

    WriterSettings settings;
    settings.renameOnCollision = options.renameOnCollision;
    settings.excludeReadOnly = options.excludeReadOnly;
    settings.archive = archiveStatus.identity;
    settings.spaceReserves = options.spaceReserves;
    settings.passwordGiven = options.password.has_value();
    settings.originMark = originMarkToPass(readOriginMark(options.archivePath, longestOriginMark + 1));
    if (options.ownFolder)
        settings.ownFolder = ownFolderNameForThisSystem(*options.ownFolder);
    Writer writer(destinationFd.get(), stagingName, settings, log);
    std::unique_ptr<ArchiveReader> reader =
        makeReader(format, options.archivePath, archiveFd.get(), options.password, options.decodingThreads);
    std::string message;
    const ReadOutcome outcome = reader->extractAll(writer, message);
    // Files still open are finished before the outcome is reported, so that their results are
    // already in the log.
    writer.finishFiles();
    reportReadOutcome(outcome, message, options, format, log);
    if (log.exitCode() == ExitPasswordNeeded || log.exitCode() == ExitWrongPassword) {
        // Extracted whole or not at all: a run with the right password later would otherwise add a
        // renamed second copy of every file that needed none.
        writer.abandon();
        // The count is 0 since nothing stays, but the bytes written are still recorded.
        log.noteWritten({0, writer.bytesWritten()});
        log.report(log.exitCode(), quoted(options.archivePath) + ": nothing was extracted");
        return log.exitCode();
    }
    // What was complete before a fatal error is kept.
    writer.complete();
    log.noteWritten({writer.extractedCount(), writer.bytesWritten()});
    if (writer.ownFolderMade())
        log.noteOwnFolder(*writer.ownFolderMade());
    // Exit 10 is used only when no problem beyond a warning was logged, so a fatal code is not
    // replaced by it.
    if (writer.extractedCount() == 0 && !outranks(log.exitCode(), ExitWarning))
        log.report(ExitNothingExtracted, quoted(options.archivePath) + ": no files to extract");
    return log.exitCode();
}

}  // namespace archiver
