#include "archiver/writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "archiver/interruption.h"
#include "archiver/name_cleaning.h"
#include "archiver/staging.h"
#include "common/text_encoding.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

constexpr unsigned maximumCollisionNumber = 1000000;
// The folder that keeps what could not be moved into place: "未能放入的文件-<pid>".
const std::string unmergedFolderPrefix = "未能放入的文件-";

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

std::string errorText(int error)
{
    return std::strerror(error);
}

std::optional<timespec> timeOf(const Entry& entry)
{
    if (!entry.hasModificationTime)
        return std::nullopt;
    return entry.modificationTime;
}

// A target the writer makes links to: relative, without a ".." component. Such a link leads below
// its own folder whatever else is made later, so its meaning can never change to a place outside
// the destination: with ".." it could, once a later archive turns a folder on its way into a link
// (a/b/../../x, then a -> . and b -> .).
bool isDownwardTarget(const std::string& target)
{
    if (target.empty() || target[0] == '/')
        return false;
    for (std::size_t start = 0; start <= target.size();) {
        std::size_t slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        if (target.compare(start, slash - start, "..") == 0)
            return false;
        start = slash + 1;
    }
    return true;
}

// A link's target as this system reads it. On Windows a backslash separates folders in it too and
// a drive letter makes it absolute; the names it leads through are cleaned as the entries' names
// were, so that it reaches the files as they were named.
std::string targetForThisSystem(std::string target)
{
    if (!backslashSeparatesFolders())
        return target;
    for (char& c : target)
        if (c == '\\')
            c = '/';
    if (target.size() >= 2 && target[1] == ':')
        return "/" + target;
    std::string cleaned;
    for (std::size_t start = 0; start <= target.size();) {
        std::size_t slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        const std::string part = target.substr(start, slash - start);
        cleaned += part.empty() || part == "." || part == ".." ? part : nameForThisSystem(part);
        if (slash < target.size())
            cleaned += '/';
        start = slash + 1;
    }
    return cleaned;
}

std::vector<std::string> splitLinkTarget(const std::string& target)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t slash = target.find('/', start);
        if (slash == std::string::npos)
            slash = target.size();
        parts.push_back(target.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The system's "no space left", or this user's quota spent.
bool isDiskFull(int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

// Why a file whose data did not come out whole is not kept.
void reportDiscardedData(ProblemLog& log, const std::string& shownName, DataOutcome outcome)
{
    switch (outcome) {
    case DataOutcome::Complete:
        break;
    case DataOutcome::ChecksumError:
        log.report(ExitChecksumError, quoted(shownName) + ": checksum error, the file is discarded");
        break;
    case DataOutcome::Unreadable:
        // No cause: the reader knows whether the data is damaged or in a method it does not
        // know, and says so as the read ends.
        log.report(ExitFatal, quoted(shownName) + ": the data cannot be read, the file is discarded");
        break;
    case DataOutcome::PasswordNeeded:
        log.report(ExitPasswordNeeded, quoted(shownName) + ": encrypted, a password is needed; skipped");
        break;
    case DataOutcome::Interrupted:
        break;  // the reader says why
    }
}

}  // namespace

// One file being written into the staging folder.
class StagedFile final : public EntryData {
public:
    // fd: the new file in the staging folder at placedPath, created with its mode already unless
    // modeToSet holds the mode the umask kept it from getting.
    StagedFile(Writer& writer, int fd, std::int64_t expectedSize, std::optional<mode_t> modeToSet,
               std::optional<timespec> modificationTime, std::string shownName, std::vector<std::string> storedPath,
               std::vector<std::string> placedPath)
        : writer_(writer), fd_(fd), data_(writer.backgroundWrites_, fd, expectedSize), modeToSet_(modeToSet),
          modificationTime_(modificationTime), shownName_(std::move(shownName)), storedPath_(std::move(storedPath)),
          placedPath_(std::move(placedPath))
    {
    }

    ~StagedFile() override
    {
        if (fd_)
            discard();
    }

    bool write(const void* bytes, std::size_t length) override
    {
        if (!takeRoomFor(length))
            return false;
        if (data_.append(bytes, length))
            return true;
        writeError_ = data_.error();
        return false;
    }

    // Everything handed to data_ is on disk (or failed).
    bool flushed()
    {
        if (const int error = data_.flush(); error != 0 && writeError_ == 0)
            writeError_ = error;
        return writeError_ == 0;
    }

    bool copyLater(int archiveFd, off_t offset, std::uint64_t length) override
    {
        if (!takeRoomFor(length))
            return false;
        data_.copyLater(archiveFd, static_cast<std::uint64_t>(offset), length);
        return true;
    }

    // Set when the data is decrypted with the password given: damaged data then means a wrong
    // password (RAR 4 and ZipCrypto have no other check of it).
    bool decrypted = false;
    // Set when the entry carries the read-only attribute, which the file then gets where the
    // system has one.
    bool readOnly = false;

    void finish(DataOutcome outcome) override
    {
        if (!fd_)
            return;
        if (outcome == DataOutcome::Complete && writeError_ == 0) {
            // The writing thread writes what is left, sets the mode and time and closes the file;
            // the writer hears how that went before the run ends.
            // The file is the writing thread's from here: its names go with it.
            const std::uint64_t ticket =
                writer_.closingFile(std::move(shownName_), std::move(storedPath_), std::move(placedPath_));
            const std::optional<std::string>& mark = writer_.settings_.originMark;
            data_.closeLater(std::move(fd_), {modeToSet_, readOnly, modificationTime_, mark ? &*mark : nullptr},
                             ticket);
            return;
        }
        flushed();
        ProblemLog& log = writer_.log_;
        if (decrypted && (outcome == DataOutcome::ChecksumError || outcome == DataOutcome::PasswordNeeded)) {
            discard();
            log.report(ExitWrongPassword, quoted(shownName_) + ": the password is wrong; skipped");
            return;
        }
        discard();
        if (writeError_ != 0) {
            reportWriteError();
            return;
        }
        reportDiscardedData(log, shownName_, outcome);
    }

private:
    // Before length more bytes: a stop request ends the run here, and so does a lack of room;
    // false when the file cannot take them.
    bool takeRoomFor(std::uint64_t length)
    {
        if (interruptionRequested())
            stopForInterruption();
        if (writeError_ != 0 || !fd_)
            return false;
        if (!writer_.space_.fits(length))
            writer_.stopForLackOfSpace(shownName_, length);
        writer_.space_.spend(length);
        return true;
    }

    void discard()
    {
        // The writing thread must be done with the descriptor before it is closed and its number
        // given to another file.
        data_.flush();
        fd_.reset();
        writer_.removeStagedFile(placedPath_);
    }

    void reportWriteError() { writer_.reportWriteError(shownName_, writeError_); }

    Writer& writer_;
    common::UniqueFd fd_;
    BackgroundWrites::File data_;  // after fd_: flushed before it is closed
    std::optional<mode_t> modeToSet_;
    std::optional<timespec> modificationTime_;
    std::string shownName_;
    std::vector<std::string> storedPath_;
    std::vector<std::string> placedPath_;
    int writeError_ = 0;
};

// One file whose data a worker thread writes (zip_decoding_pool.h) straight into it, without the
// writing thread: each worker is a decoder and a writer of its own. The worker touches only the
// file and the space budget (which has a lock); naming, reporting and the writer's records stay
// on the reading thread, in settle. The worker never ends the run itself: running out of room or
// a stop request ends its file, and the reading thread stops the run when it settles it.
class WorkerFile final : public WorkerData {
public:
    WorkerFile(Writer& writer, int fd, const BackgroundWrites::Closing& closing, std::string shownName,
               std::vector<std::string> storedPath, std::vector<std::string> placedPath)
        : writer_(writer), fd_(fd), closing_(closing), shownName_(std::move(shownName)),
          storedPath_(std::move(storedPath)), placedPath_(std::move(placedPath))
    {
    }

    ~WorkerFile() override
    {
        if (!settled_) {
            fd_.reset();
            forget();
            if (!replaced_)
                writer_.removeStagedFile(placedPath_);
        }
    }

    // A later entry of the same name takes the file's place in staging (its name is no longer its),
    // told before the file is removed there.
    void replaced()
    {
        replaced_ = true;
        nameTaken_ = true;
    }

    bool releaseDescriptor() override
    {
        fd_.reset();
        released_ = true;
        return true;
    }

    bool write(const void* bytes, std::size_t length) override
    {
        if (writeError_ != 0 || lackingRoom_ || interruptionRequested())
            return false;
        if (!writer_.space_.spendIfFits(length)) {
            lackingRoom_ = length;
            return false;
        }
        errno = 0;
        if (!common::writeAll(fd_.get(), bytes, length)) {
            writeError_ = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    }

    bool writeAt(std::uint64_t offset, const void* bytes, std::size_t length) override
    {
        if (writeError_ != 0 || lackingRoom_ || interruptionRequested())
            return false;
        if (!writer_.space_.spendIfFits(length)) {
            lackingRoom_ = length;
            return false;
        }
        if (released_ && !fd_) {
            // A file whose name went to a later entry before it was opened again: its bytes go
            // nowhere, as they go into a removed file that is still open.
            if (nameTaken_ || !openAgain())
                return writeError_ == 0;
        }
        errno = 0;
        if (!common::writeAllAt(fd_.get(), offset, bytes, length)) {
            writeError_ = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    }

    void close(DataOutcome outcome) override
    {
        outcome_ = outcome;
        if (outcome == DataOutcome::Complete && writeError_ == 0 && !lackingRoom_ && fd_)
            writeError_ = BackgroundWrites::finishAndClose(fd_, closing_);
        else
            fd_.reset();
    }

    void settle(bool keep) override
    {
        settled_ = true;
        fd_.reset();
        forget();
        if (interruptionRequested())
            stopForInterruption();
        if (keep && lackingRoom_)
            writer_.stopForLackOfSpace(shownName_, *lackingRoom_);
        if (keep && outcome_ == DataOutcome::Complete && writeError_ == 0) {
            writer_.fileDone(storedPath_, placedPath_);
            return;
        }
        if (!replaced_)
            writer_.removeStagedFile(placedPath_);
        if (!keep)
            return;
        if (writeError_ != 0)
            writer_.reportWriteError(shownName_, writeError_);
        else
            reportDiscardedData(writer_.log_, shownName_, outcome_);
    }

private:
    void forget()
    {
        if (!replaced_)
            writer_.workerFiles_.erase(joinPath(placedPath_));
    }

    // Opens the file again by its name in staging (on a worker, which touches nothing of the
    // writer's but the staging folder's descriptor); false, with writeError_ set, when it cannot,
    // or when its name went to a later entry meanwhile (then without an error: the bytes go nowhere).
    bool openAgain()
    {
        common::UniqueFd folder;
        int at = writer_.stagingFd_.get();
        for (std::size_t i = 0; i + 1 < placedPath_.size(); ++i) {
            folder = common::UniqueFd(openFolderAt(at, placedPath_[i]));
            if (!folder) {
                writeError_ = errno != 0 ? errno : EIO;
                return false;
            }
            at = folder.get();
        }
        fd_ = common::UniqueFd(openFileForWritingAt(at, placedPath_.back()));
        if (!fd_) {
            // Removed for a later entry of the name between the look and the opening.
            if (!nameTaken_)
                writeError_ = errno != 0 ? errno : EIO;
            return false;
        }
        // The name may have gone to a later entry as it was opened: whatever was opened then is
        // this file only when the name was still its after the opening (it is removed after that).
        if (nameTaken_) {
            fd_.reset();
            return false;
        }
        return true;
    }

    Writer& writer_;
    common::UniqueFd fd_;
    BackgroundWrites::Closing closing_;
    std::string shownName_;
    std::vector<std::string> storedPath_;
    std::vector<std::string> placedPath_;
    DataOutcome outcome_ = DataOutcome::Interrupted;
    int writeError_ = 0;
    std::optional<std::uint64_t> lackingRoom_;  // the bytes that did not fit above the reserve
    bool settled_ = false;
    bool replaced_ = false;
    // The descriptor was closed until the first write (releaseDescriptor).
    bool released_ = false;
    // Set on the reading thread while a worker may be opening the file again.
    std::atomic<bool> nameTaken_{false};
};

Writer::Writer(int destinationFd, const std::string& stagingName, const WriterSettings& settings, ProblemLog& log)
    : destinationFd_(destinationFd), stagingFd_(openFolderAt(destinationFd, stagingName)), stagingName_(stagingName),
      settings_(settings), log_(log), umask_(::umask(0)), staging_(stagingFd_.get(), true),
      destination_(destinationFd, false), space_(destinationFd, settings.spaceReserves),
      judgingAgainstDestination_(!settings.ownFolder)
{
    staging_.watchFolderMaking([this](const std::string& path) { ensureRoomForEntry(path); },
                               [this] { space_.spendEntry(); });
    ::umask(umask_);
}

Writer::~Writer()
{
    staging_.forget();
}

void Writer::warn(const std::string& message)
{
    log_.report(ExitWarning, message);
}

bool Writer::wantsData(const Entry& entry) const
{
    return entry.kind == EntryKind::File && !(settings_.excludeReadOnly && isReadOnly(entry));
}

bool Writer::isReadOnly(const Entry& entry) const
{
    switch (entry.host) {
    case HostSystem::Windows:
        return (entry.windowsAttributes & 0x01) != 0;
    case HostSystem::Unix:
        // Read-only: the owner may not write.
        return entry.hasUnixMode && (entry.unixMode & 0200) == 0;
    case HostSystem::Iso9660:  // a disc is read-only as a whole; its files are not
    case HostSystem::Unknown:
        return false;
    }
    return false;
}

// Modes from an archive pass through the process umask, as the system's own tools do when they
// are not asked to keep permissions: an archive cannot make what it extracts writable for everyone
// unless the user allows that. Set-user/group-ID and sticky bits are never created; the owner can
// always read and write (and enter folders).
mode_t Writer::fileMode(const Entry& entry) const
{
    const mode_t stored = entry.hasUnixMode && entry.host != HostSystem::Windows ? entry.unixMode & 0777 : 0666;
    return (stored & ~umask_) | 0600;
}

mode_t Writer::folderMode(const Entry& entry) const
{
    const mode_t stored = entry.hasUnixMode && entry.host != HostSystem::Windows ? entry.unixMode & 0777 : 0777;
    return (stored & ~umask_) | 0700;
}

void Writer::needRoomForEntry(const std::string& shownName)
{
    ensureRoomForEntry(shownName);
    space_.spendEntry();
}

void Writer::ensureRoomForEntry(const std::string& shownName)
{
    if (!space_.fitsEntry()) {
        const std::optional<std::uint64_t> entriesLeft = space_.entriesLeft();
        if (entriesLeft && *entriesLeft == 0) {
            log_.report(ExitWriteError, FailureCause::diskFull,
                        quoted(shownName) + ": the destination's file system may make no more files: the last " +
                            std::to_string(space_.entryReserve().value_or(0)) +
                            " are kept free; the extraction stops and what it wrote is removed");
            stopAndRemoveStaging(log_.exitCode(), log_.causeLine());
        }
        stopForLackOfSpace(shownName, space_.entryCost());
    }
}

void Writer::stopForFullDisk(const std::string& shownName, int error)
{
    log_.report(ExitWriteError, FailureCause::diskFull,
                quoted(shownName) + ": the disk is full (" + errorText(error) +
                    "); the extraction stops and what it wrote is removed");
    stopAndRemoveStaging(log_.exitCode(), log_.causeLine());
}

void Writer::stopForLackOfSpace(const std::string& shownName, std::uint64_t needed)
{
    log_.report(ExitWriteError, FailureCause::diskFull,
                quoted(shownName) + ": not enough free space in the destination: " + std::to_string(needed) +
                    " bytes more needed, " + std::to_string(space_.left()) + " left above the reserve of " +
                    std::to_string(space_.reserve()) + " bytes; the extraction stops and what it wrote is removed");
    // Nothing of the run is kept, but every byte counted was written to the disk.
    log_.noteWritten({0, space_.written()});
    stopAndRemoveStaging(log_.exitCode(), log_.closingLines());
}

std::unique_ptr<EntryData> Writer::begin(const Entry& entry)
{
    std::optional<StagedFileStart> start = beginEntry(entry);
    if (!start)
        return nullptr;
    auto staged = std::make_unique<StagedFile>(*this, start->fd, entry.size, start->modeToSet, timeOf(entry),
                                               std::move(start->shownName), std::move(start->storedPath),
                                               std::move(start->placedPath));
    staged->decrypted = entry.encrypted;
    staged->readOnly = isReadOnly(entry);
    return staged;
}

std::unique_ptr<WorkerData> Writer::beginForWorker(const Entry& entry)
{
    std::optional<StagedFileStart> start = beginEntry(entry);
    if (!start)
        return nullptr;
    const std::optional<std::string>& mark = settings_.originMark;
    const BackgroundWrites::Closing closing{start->modeToSet, isReadOnly(entry), timeOf(entry),
                                            mark ? &*mark : nullptr};
    const std::string placed = joinPath(start->placedPath);
    auto file = std::make_unique<WorkerFile>(*this, start->fd, closing, std::move(start->shownName),
                                             std::move(start->storedPath), std::move(start->placedPath));
    workerFiles_[placed] = file.get();
    return file;
}

std::optional<Writer::StagedFileStart> Writer::beginEntry(const Entry& entry)
{
    if (interruptionRequested())
        stopForInterruption();
    settleClosedFiles(false);
    const std::string shown = common::decodeName(entry.rawName, entry.nameEncoding);
    const std::vector<std::string> path = cleanName(shown);
    if (path.empty()) {
        if (entry.kind != EntryKind::Directory)
            log_.report(ExitWarning, quoted(shown) + ": no name is left once cleaned; skipped");
        return std::nullopt;
    }
    if (entry.kind == EntryKind::Special) {
        log_.report(ExitWarning, quoted(shown) + ": a device, fifo or socket; skipped");
        return std::nullopt;
    }
    // -er: a read-only folder record is not made by itself; what is inside it still is.
    if (settings_.excludeReadOnly && isReadOnly(entry))
        return std::nullopt;

    switch (entry.kind) {
    case EntryKind::Directory:
        beginFolder(entry, path);
        return std::nullopt;
    case EntryKind::SymbolicLink: {
        std::string target = targetForThisSystem(common::decodeName(entry.linkTarget, entry.nameEncoding));
        links_.push_back(
            {std::vector<std::string>(path.begin(), path.end() - 1), path.back(), std::move(target), timeOf(entry)});
        return std::nullopt;
    }
    case EntryKind::HardLink:
        addHardLink(entry, path);
        return std::nullopt;
    case EntryKind::Special:
    case EntryKind::File:
        break;
    }
    if (entry.encrypted && !settings_.passwordGiven) {
        log_.report(ExitPasswordNeeded, quoted(shown) + ": encrypted, a password is needed; skipped");
        return std::nullopt;
    }
    // The size the archive declares is checked before anything is written; what is written is
    // counted as it comes, for sizes that are unknown or untrue. Each file costs a block and an
    // inode besides its data, however small it is.
    if (entry.size > 0 && !space_.fits(static_cast<std::uint64_t>(entry.size) + space_.entryCost()))
        stopForLackOfSpace(shown, static_cast<std::uint64_t>(entry.size));
    needRoomForEntry(shown);
    const std::vector<std::string> folder(path.begin(), path.end() - 1);
    const int folderFd = prepareFolder(folder, shown);
    if (folderFd < 0)
        return std::nullopt;
    // The file is made with its mode; the umask decides at creation as it does for any program, and
    // only a mode it would cut (an owner's bit) is set again once the file is complete.
    const mode_t mode = fileMode(entry);
    const auto create = [&](const std::string& name) { return createFileAt(folderFd, name, mode); };
    // Most names are free: the staging folder says so by creating the file (O_EXCL), and only a
    // name the destination or the staging folder already has goes the long way through chooseName.
    std::string name = path.back();
    const int destinationFolderFd = destinationFolder(folder);
    const bool mayBeTaken =
        (folder.empty() && isReservedAtTop(name)) || (destinationFolderFd >= 0 && existsAt(destinationFolderFd, name));
    int fd = mayBeTaken ? -1 : create(name);
    if (fd < 0 && (mayBeTaken || errno == EEXIST)) {
        const std::optional<std::string> chosen = chooseName(folderFd, folder, name, shown);
        if (!chosen)
            return std::nullopt;
        name = *chosen;
        fd = create(name);
    }
    if (fd < 0) {
        if (isDiskFull(errno))
            stopForFullDisk(shown, errno);
        log_.report(ExitCannotCreate, quoted(shown) + ": cannot create the file: " + errorText(errno));
        return std::nullopt;
    }
    std::vector<std::string> placed = folder;
    placed.push_back(name);
    const std::optional<mode_t> modeToSet = (mode & ~umask_) == mode ? std::nullopt : std::optional<mode_t>(mode);
    return StagedFileStart{fd, modeToSet, shown, path, std::move(placed)};
}

int Writer::prepareFolder(const std::vector<std::string>& folder, const std::string& shownName)
{
    if (destinationFolder(folder) < 0 && errno != ENOENT) {
        log_.report(ExitCannotCreate, quoted(shownName) + ": " + quoted(joinPath(folder)) +
                                          " in the destination is not a folder; skipped");
        return -1;
    }
    const int fd = staging_.open(folder);
    if (fd < 0) {
        const int error = errno;
        if (isDiskFull(error))
            stopForFullDisk(shownName, error);
        log_.report(ExitCannotCreate,
                    quoted(shownName) + ": cannot create the folder " + quoted(joinPath(folder)) + ": " +
                        (error == ENOTDIR || error == ELOOP ? "a file of that name was extracted" : errorText(error)));
        return -1;
    }
    return fd;
}

// The staging folder's own name and its mark's: on Windows names that differ only in letter case
// are the same name, and a name that no entry can have on POSIX is an ordinary one there.
bool Writer::isReservedAtTop(const std::string& name) const
{
    return sameName(name, stagingName_) || sameName(name, stagingMarkName());
}

int Writer::destinationFolder(const std::vector<std::string>& components)
{
    if (!judgingAgainstDestination_) {
        errno = ENOENT;
        return -1;
    }
    return destination_.open(components);
}

std::optional<std::string> Writer::destinationLinkTarget(const std::string& path) const
{
    if (!judgingAgainstDestination_)
        return std::nullopt;
    return linkTargetAt(destinationFd_, path);
}

bool Writer::nameTaken(int stagingFolderFd, int destinationFolderFd, bool atTop, const std::string& name) const
{
    if (atTop && isReservedAtTop(name))
        return true;
    if (existsAt(stagingFolderFd, name))
        return true;
    return destinationFolderFd >= 0 && existsAt(destinationFolderFd, name);
}

std::optional<std::string> Writer::chooseName(int stagingFolderFd, const std::vector<std::string>& folder,
                                              const std::string& name, const std::string& shownName)
{
    const int destinationFolderFd = destinationFolder(folder);
    const bool atTop = folder.empty();
    if (!nameTaken(stagingFolderFd, destinationFolderFd, atTop, name))
        return name;
    if (settings_.renameOnCollision) {
        // The numbers below the one remembered for this name in this folder were taken when last
        // looked at, and nothing of this run frees them: many entries of one name cost one look
        // each instead of one per earlier entry.
        unsigned& next = nextCollisionNumber_[joinPath(folder) + "/" + name];
        for (unsigned number = std::max(next, 1u); number <= maximumCollisionNumber; ++number) {
            const std::string candidate = numberedName(name, number);
            if (!nameTaken(stagingFolderFd, destinationFolderFd, atTop, candidate)) {
                next = number + 1;
                return candidate;
            }
        }
        log_.report(ExitCannotCreate, quoted(shownName) + ": no free name left; skipped");
        return std::nullopt;
    }
    // Without -or the later entry replaces what has that name, as long as it is no folder.
    if (atTop && isReservedAtTop(name)) {
        log_.report(ExitCannotCreate, quoted(shownName) + ": the name is reserved for the staging folder; skipped");
        return std::nullopt;
    }
    FileStatus status;
    if (statAt(stagingFolderFd, name, status)) {
        if (status.kind == FileKind::Folder) {
            log_.report(ExitCannotCreate, quoted(shownName) + ": a folder of that name was extracted; skipped");
            return std::nullopt;
        }
        // A worker may still be writing the file replaced: it must not take the new one with it
        // when its own turns out damaged, nor open the new one by the name again; told first.
        std::vector<std::string> replaced = folder;
        replaced.push_back(name);
        if (const auto unsettled = workerFiles_.find(joinPath(replaced)); unsettled != workerFiles_.end()) {
            unsettled->second->replaced();
            workerFiles_.erase(unsettled);
        }
        removeFileAt(stagingFolderFd, name);
    }
    if (destinationFolderFd >= 0 && statAt(destinationFolderFd, name, status)) {
        if (status.kind == FileKind::Folder) {
            log_.report(ExitCannotCreate, quoted(shownName) + ": a folder of that name exists; skipped");
            return std::nullopt;
        }
        if (status.identity == settings_.archive) {
            log_.report(ExitWarning, quoted(shownName) + ": would replace the archive being extracted; skipped");
            return std::nullopt;
        }
    }
    return name;
}

void Writer::beginFolder(const Entry& entry, const std::vector<std::string>& path)
{
    const std::string shown = joinPath(path);
    if (destinationFolder(path) < 0 && errno != ENOENT) {
        log_.report(ExitCannotCreate, quoted(shown) + ": cannot create the folder: a file or link of that name exists");
        return;
    }
    if (staging_.open(path) < 0) {
        const int error = errno;
        if (isDiskFull(error))
            stopForFullDisk(shown, error);
        log_.report(ExitCannotCreate,
                    quoted(shown) + ": cannot create the folder: " +
                        (error == ENOTDIR || error == ELOOP ? "a file of that name was extracted" : errorText(error)));
        return;
    }
    folders_.push_back({path, folderMode(entry), timeOf(entry)});
    ++extracted_;
}

void Writer::addHardLink(const Entry& entry, const std::vector<std::string>& path)
{
    // The original must be known to be complete before a second name is given to it.
    settleClosedFiles(true);
    const std::string shown = joinPath(path);
    const std::string target = joinPath(cleanName(common::decodeName(entry.linkTarget, entry.nameEncoding)));
    const auto original = placedFiles_.find(target);
    if (original == placedFiles_.end()) {
        log_.report(ExitWarning,
                    quoted(shown) + ": a hard link to " + quoted(target) + ", which was not extracted; skipped");
        return;
    }
    const std::vector<std::string> folder(path.begin(), path.end() - 1);
    const int folderFd = prepareFolder(folder, shown);
    if (folderFd < 0)
        return;
    const std::optional<std::string> name = chooseName(folderFd, folder, path.back(), shown);
    if (!name)
        return;
    needRoomForEntry(shown);
    // No link exists in the staging folder yet, so the path to the original follows none.
    if (!hardLinkAt(stagingFd_.get(), original->second, folderFd, *name)) {
        if (isDiskFull(errno))
            stopForFullDisk(shown, errno);
        log_.report(ExitCannotCreate, quoted(shown) + ": cannot create the hard link: " + errorText(errno));
        return;
    }
    std::vector<std::string> placed = folder;
    placed.push_back(*name);
    fileDone(path, placed);
}

void Writer::fileDone(const std::vector<std::string>& storedPath, const std::vector<std::string>& placedPath)
{
    placedFiles_[joinPath(storedPath)] = joinPath(placedPath);
    ++extracted_;
}

std::uint64_t Writer::closingFile(std::string shownName, std::vector<std::string> storedPath,
                                  std::vector<std::string> placedPath)
{
    const std::uint64_t ticket = nextTicket_++;
    closing_.emplace(ticket, ClosingFile{std::move(shownName), std::move(storedPath), std::move(placedPath)});
    return ticket;
}

void Writer::settleClosedFiles(bool waitForAll)
{
    if (waitForAll)
        backgroundWrites_.waitForAll();
    for (const BackgroundWrites::Closed& closed : backgroundWrites_.takeClosed()) {
        auto file = closing_.extract(closed.ticket);
        if (file.empty())
            continue;
        if (closed.error == 0) {
            fileDone(file.mapped().storedPath, file.mapped().placedPath);
        } else if (closed.error == ECANCELED && interruptionRequested()) {
            stopForInterruption();  // the copy stopped for it: not a write error
        } else {
            removeStagedFile(file.mapped().placedPath);
            reportWriteError(file.mapped().shownName, closed.error);
        }
    }
}

void Writer::removeStagedFile(const std::vector<std::string>& placedPath)
{
    const std::vector<std::string> folder(placedPath.begin(), placedPath.end() - 1);
    const int folderFd = staging_.open(folder);
    if (folderFd >= 0)
        removeFileAt(folderFd, placedPath.back());
}

void Writer::reportWriteError(const std::string& shownName, int error)
{
    // The system's "no space left" or "quota exceeded" (Windows' disk-full errors become them too,
    // windows/file_system.cpp): every later file would meet it as well.
    if (isDiskFull(error))
        stopForFullDisk(shownName, error);
    log_.report(ExitWriteError, FailureCause::writeFailed, quoted(shownName) + ": cannot write: " + errorText(error));
}

void Writer::finishFiles()
{
    settleClosedFiles(true);
}

void Writer::complete()
{
    if (!stagingFd_)
        return;
    finishFiles();
    // Every file and folder is staged and every link's place is known: so is every top-level name.
    const bool ownFolder = settings_.ownFolder && topLevelNames().size() > 1;
    // Into the destination itself: the links are judged against what it holds, as without -own.
    if (!ownFolder)
        judgingAgainstDestination_ = true;
    createDeferredLinks();
    restoreFolderModesAndTimes();
    staging_.forget();
    destination_.forget();
    const std::size_t left = ownFolder ? placeInOwnFolder() : mergeFolder(stagingFd_.get(), destinationFd_, "");
    if (interruptionRequested())
        stopForInterruption();
    // What stays unmerged is the user's now: without the mark no later run removes it.
    if (left > 0)
        unmarkStagingFolder(stagingFd_.get());
    stagingFd_.reset();
    releaseStagingLock();
    // Nothing extracted is deleted unmerged.
    if (left > 0)
        keepUnmerged(left);
    else
        removeTreeAt(destinationFd_, stagingName_);
}

void Writer::abandon()
{
    if (!stagingFd_)
        return;
    // Nothing of the run is kept, but no file may still be open in the folder being removed.
    backgroundWrites_.waitForAll();
    backgroundWrites_.takeClosed();
    closing_.clear();
    staging_.forget();
    destination_.forget();
    stagingFd_.reset();
    links_.clear();
    extracted_ = 0;
    releaseStagingLock();
    removeTreeAt(destinationFd_, stagingName_);
}

// Symbolic links are made last, once every file is in place, so that no entry is ever written
// through one, and so that a link is judged knowing every other link of the archive.
void Writer::createDeferredLinks()
{
    struct Made {
        std::vector<std::string> folder;
        std::string name;
        const DeferredLink* link;
    };
    std::vector<Made> made;
    for (const auto& link : links_) {
        if (interruptionRequested())
            stopForInterruption();
        std::vector<std::string> stored = link.folder;
        stored.push_back(link.name);
        const std::string shown = joinPath(stored);
        if (link.target.empty() || link.target[0] == '/') {
            // Kept in mind all the same: another link of the archive may lead through this one.
            linkTargets_[shown] = "/";
            log_.report(ExitWarning,
                        quoted(shown) + ": a link to the absolute path " + quoted(link.target) + "; skipped");
            continue;
        }
        const int folderFd = prepareFolder(link.folder, shown);
        if (folderFd < 0)
            continue;
        const std::optional<std::string> name = chooseName(folderFd, link.folder, link.name, shown);
        if (!name)
            continue;
        needRoomForEntry(shown);
        if (!symbolicLinkAt(link.target, folderFd, *name)) {
            if (isDiskFull(errno))
                stopForFullDisk(shown, errno);
            if (errno == ENOSYS)
                log_.report(ExitWarning, quoted(shown) + ": this system does not let this user make links; skipped");
            else
                log_.report(ExitCannotCreate, quoted(shown) + ": cannot create the link: " + errorText(errno));
            continue;
        }
        std::vector<std::string> placed = link.folder;
        placed.push_back(*name);
        linkTargets_[joinPath(placed)] = link.target;
        made.push_back({link.folder, *name, &link});
    }
    for (const auto& item : made) {
        const int folderFd = staging_.open(item.folder);
        if (folderFd < 0)
            continue;
        std::vector<std::string> placed = item.folder;
        placed.push_back(item.name);
        if (!isDownwardTarget(item.link->target)) {
            if (!climbStaysInside(item.folder, item.link->target)) {
                log_.report(ExitWarning, quoted(joinPath(placed)) + ": the link to " + quoted(item.link->target) +
                                             " climbs with \"..\" out of the destination, or through what is not "
                                             "a folder of it; skipped");
                removeFileAt(folderFd, item.name);
                continue;
            }
        } else if (!linkStaysInside(item.folder, item.link->target)) {
            log_.report(ExitWarning, quoted(joinPath(placed)) + ": the link to " + quoted(item.link->target) +
                                         " leads out of the destination (or through more than 40 links); skipped");
            removeFileAt(folderFd, item.name);
            continue;
        }
        if (item.link->modificationTime)
            setLinkModificationTimeAt(folderFd, item.name, *item.link->modificationTime);
        ++extracted_;
    }
}

// Follows the target the way the system would, through the links of this archive and those
// already in the destination, and says whether it stays below the destination. A link on the way
// that does not itself lead downwards (absolute, or with "..") is never relied on: the new link
// counts as leading out. Like the system, it follows at most maxLinkExpansions links in all for
// one target: links that name others twice over (L1 → L0/L0, L2 → L1/L1, …) would otherwise
// take time doubling with each one, and the system would refuse such a path anyway.
bool Writer::linkStaysInside(const std::vector<std::string>& folder, const std::string& target) const
{
    constexpr int maxLinkExpansions = 40;
    int expansions = 0;
    std::function<bool(std::vector<std::string>&, const std::string&)> resolve = [&](std::vector<std::string>& at,
                                                                                     const std::string& path) {
        if (!isDownwardTarget(path))
            return false;
        for (const auto& part : splitLinkTarget(path)) {
            if (part.empty() || part == ".")
                continue;
            at.push_back(part);
            const std::string key = joinPath(at);
            std::string next;
            bool isLink = false;
            if (const auto link = linkTargets_.find(key); link != linkTargets_.end()) {
                next = link->second;
                isLink = true;
            } else if (std::optional<std::string> target = destinationLinkTarget(key)) {
                next = std::move(*target);
                isLink = true;
            }
            if (isLink) {
                at.pop_back();
                if (++expansions > maxLinkExpansions || !resolve(at, next))
                    return false;
            }
        }
        return true;
    };
    std::vector<std::string> at = folder;
    return resolve(at, target);
}

// The system takes each ".." in the folder reached so far. So a target that climbs is kept only
// when every folder it passes through up to its last ".." (those it climbs out of among them, the
// link's own folders too) is a real folder, here or in the destination, and never a link or a file
// in the destination, which the merge would keep beside ours (the folder renamed by -or, or merged
// into a link's target) and which would put the ".." anywhere. It must not climb above the
// destination. Folders are never turned into links afterwards: merging keeps them, and -or renames
// what would take a folder's name. What follows the last ".." is a downward target from there.
bool Writer::climbStaysInside(const std::vector<std::string>& folder, const std::string& target)
{
    const std::vector<std::string> parts = splitLinkTarget(target);
    std::size_t lastClimb = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == "..")
            lastClimb = i;
    FolderCache staged(stagingFd_.get(), false);
    const auto isFolderThroughout = [&](const std::vector<std::string>& path) {
        const std::string key = joinPath(path);
        if (linkTargets_.count(key) != 0 || destinationLinkTarget(key))
            return false;
        errno = 0;
        if (destinationFolder(path) >= 0)
            return true;
        return errno == ENOENT && staged.open(path) >= 0;
    };
    std::vector<std::string> at = folder;
    for (std::size_t i = 0; i <= lastClimb && i < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == ".")
            continue;
        if (parts[i] != "..") {
            at.push_back(parts[i]);
            continue;
        }
        if (at.empty() || !isFolderThroughout(at))
            return false;
        at.pop_back();
    }
    for (std::size_t depth = 1; depth <= at.size(); ++depth)
        if (!isFolderThroughout(std::vector<std::string>(at.begin(), at.begin() + depth)))
            return false;
    std::string rest;
    for (std::size_t i = lastClimb + 1; i < parts.size(); ++i)
        rest += (rest.empty() ? "" : "/") + parts[i];
    return rest.empty() || linkStaysInside(at, rest);
}

void Writer::restoreFolderModesAndTimes()
{
    // Deepest first: setting a folder's time is the last thing that happens inside its parent.
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const FolderRecord& a, const FolderRecord& b) { return a.path.size() > b.path.size(); });
    FolderCache walker(stagingFd_.get(), false);
    for (const auto& record : folders_) {
        const int fd = walker.open(record.path);
        if (fd < 0)
            continue;
        setMode(fd, record.mode);
        if (record.modificationTime)
            setModificationTime(fd, *record.modificationTime);
    }
}

// Moves the staged tree into the destination: a name that is free there takes the whole staged
// subtree in one rename; a folder that exists is merged into; a file whose name is taken follows -or.
std::size_t Writer::mergeFolder(int stagingFd, int destinationFd, const std::string& shownPath)
{
    const std::optional<std::vector<std::string>> names = listFolder(stagingFd);
    if (!names) {
        log_.report(ExitCannotCreate, quoted(shownPath.empty() ? "." : shownPath) +
                                          ": cannot read the folder to move it into place: " + errorText(errno));
        return 1;
    }
    std::size_t left = 0;
    for (const auto& name : *names) {
        if (interruptionRequested())
            stopForInterruption();
        if (shownPath.empty() && stagingFd == stagingFd_.get() && name == stagingMarkName())
            continue;  // the run's own mark, removed with the staging folder
        const std::string shown = shownPath.empty() ? name : shownPath + "/" + name;
        FileStatus staged;
        if (!statAt(stagingFd, name, staged)) {
            log_.report(ExitCannotCreate, quoted(shown) + ": cannot move into place: " + errorText(errno));
            ++left;
            continue;
        }
        FileStatus present;
        bool taken = statAt(destinationFd, name, present);
        if (!taken) {
            if (moveWithoutReplacing(stagingFd, name, destinationFd, name))
                continue;
            if (errno != EEXIST) {
                log_.report(ExitCannotCreate, quoted(shown) + ": cannot move into place: " + errorText(errno));
                ++left;
                continue;
            }
            taken = statAt(destinationFd, name, present);
        }
        if (staged.kind == FileKind::Folder) {
            if (taken && present.kind == FileKind::Folder) {
                const common::UniqueFd from(openFolderAt(stagingFd, name));
                const int fromError = errno;
                const common::UniqueFd to(openFolderAt(destinationFd, name));
                if (from && to) {
                    left += mergeFolder(from.get(), to.get(), shown);
                } else {
                    log_.report(ExitCannotCreate, quoted(shown) + ": cannot open the folder to merge into it: " +
                                                      errorText(from ? errno : fromError));
                    ++left;
                }
            } else {
                log_.report(ExitCannotCreate, quoted(shown) + ": cannot create the folder: a file of that name exists");
                removeTreeAt(stagingFd, name);
            }
            continue;
        }
        if (settings_.renameOnCollision) {
            bool moved = false;
            for (unsigned number = 1; number <= maximumCollisionNumber && !moved; ++number) {
                const std::string candidate = numberedName(name, number);
                if (existsAt(stagingFd, candidate) || existsAt(destinationFd, candidate))
                    continue;
                moved = moveWithoutReplacing(stagingFd, name, destinationFd, candidate);
            }
            if (!moved) {
                log_.report(ExitCannotCreate, quoted(shown) + ": cannot move into place: no free name");
                ++left;
            }
            continue;
        }
        if (taken && present.kind == FileKind::Folder) {
            log_.report(ExitCannotCreate, quoted(shown) + ": a folder of that name exists; skipped");
            removeTreeAt(stagingFd, name);
        } else if (taken && present.identity == settings_.archive) {
            log_.report(ExitWarning, quoted(shown) + ": would replace the archive being extracted; skipped");
            removeTreeAt(stagingFd, name);
        } else if (!moveReplacing(stagingFd, name, destinationFd, name)) {
            log_.report(ExitCannotCreate, quoted(shown) + ": cannot move into place: " + errorText(errno));
            ++left;
        }
    }
    return left;
}

std::vector<std::string> Writer::topLevelNames() const
{
    std::vector<std::string> names;
    const auto add = [&names](const std::string& name) {
        if (std::none_of(names.begin(), names.end(),
                         [&name](const std::string& known) { return sameName(known, name); }))
            names.push_back(name);
    };
    if (const std::optional<std::vector<std::string>> staged = listFolder(stagingFd_.get())) {
        for (const auto& name : *staged)
            if (name != stagingMarkName())
                add(name);
    }
    // A link with an absolute target is never made; any other may be, under its folder's name.
    for (const auto& link : links_)
        if (!link.target.empty() && link.target[0] != '/')
            add(link.folder.empty() ? link.name : link.folder.front());
    return names;
}

std::size_t Writer::placeInOwnFolder()
{
    const std::optional<std::vector<std::string>> names = listFolder(stagingFd_.get());
    // The staging folder's own name is one no entry takes at its top (isReservedAtTop).
    const std::string& gathering = stagingName_;
    if (!names || !makeFolderAt(stagingFd_.get(), gathering)) {
        log_.report(ExitCannotCreate, quoted(*settings_.ownFolder) + ": cannot create the folder: " + errorText(errno));
        return names ? names->size() : 1;
    }
    std::size_t left = 0;
    {
        // Closed before the folder is renamed: Windows renames no folder that is held open.
        const common::UniqueFd gatheringFd(openFolderAt(stagingFd_.get(), gathering));
        if (!gatheringFd) {
            log_.report(ExitCannotCreate,
                        quoted(*settings_.ownFolder) + ": cannot open the folder: " + errorText(errno));
            return names->size();
        }
        // The folder is the run's own making: the mode any new folder gets.
        setMode(gatheringFd.get(), (0777 & ~umask_) | 0700);
        for (const auto& name : *names) {
            if (name == stagingMarkName())
                continue;
            if (!moveWithoutReplacing(stagingFd_.get(), name, gatheringFd.get(), name)) {
                log_.report(ExitCannotCreate, quoted(name) + ": cannot move into place: " + errorText(errno));
                ++left;
            }
        }
    }
    if (interruptionRequested())
        stopForInterruption();
    const std::string& wanted = *settings_.ownFolder;
    for (unsigned number = 0; number <= maximumCollisionNumber; ++number) {
        const std::string candidate = number == 0 ? wanted : common::numberedFolderName(wanted, number);
        if (existsAt(destinationFd_, candidate))
            continue;
        if (moveWithoutReplacing(stagingFd_.get(), gathering, destinationFd_, candidate)) {
            ownFolderMade_ = candidate;
            return left;
        }
        if (errno != EEXIST) {
            log_.report(ExitCannotCreate, quoted(candidate) + ": cannot move into place: " + errorText(errno));
            return left + 1;
        }
    }
    log_.report(ExitCannotCreate, quoted(wanted) + ": cannot move into place: no free name");
    return left + 1;
}

// What could not be moved into place stays where the user finds it: the staging folder becomes a
// visible folder of its own in the destination, which no later run takes for a stale staging folder.
void Writer::keepUnmerged(std::size_t left)
{
    const std::string base = unmergedFolderPrefix + std::to_string(::getpid());
    std::string kept = base;
    bool moved = moveWithoutReplacing(destinationFd_, stagingName_, destinationFd_, kept);
    for (unsigned number = 1; !moved && errno == EEXIST && number <= maximumCollisionNumber; ++number) {
        kept = numberedName(base, number);
        moved = moveWithoutReplacing(destinationFd_, stagingName_, destinationFd_, kept);
    }
    if (!moved) {
        log_.report(ExitCannotCreate, std::to_string(left) + " entries could not be moved into place and stay in " +
                                          quoted(stagingName_) + ": " + errorText(errno));
        return;
    }
    log_.report(ExitCannotCreate,
                std::to_string(left) + " entries could not be moved into place; they are kept in " + quoted(kept));
}

}  // namespace archiver
