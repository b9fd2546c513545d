#pragma once
// The one writer: decides what of an archive reaches the disk and puts it there safely.
// Entries are written into the staging folder under their cleaned names (with the -or rule
// applied against the destination and everything written earlier in the run); complete() then
// creates the links, restores folder modes and times and moves the staged tree into the
// destination, merging into folders that already exist there.
//
// With an own folder asked for (-own:X), what the destination holds is not known to be where the
// entries go until every top-level name is: names are chosen, and links judged, against the
// staged tree alone until complete() knows. Entries under one top-level name are then merged as
// above, with -or applied as they are moved and links judged against the destination; several
// are gathered into one folder inside the staging folder, which a single rename puts in place as
// X or X(N): a run that stops before leaves nothing, and the folder never mixes with another.

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archiver/background_writes.h"
#include "archiver/entry.h"
#include "archiver/file_system.h"
#include "archiver/file_tree.h"
#include "archiver/free_space.h"
#include "archiver/problem_log.h"
#include "common/unique_fd.h"

namespace archiver {

class WorkerFile;

struct WriterSettings {
    bool renameOnCollision = false;  // -or
    bool excludeReadOnly = false;    // -er
    // The archive being read: never replaced, whatever its entries are called.
    FileIdentity archive;
    // The free space and inodes left untouched in the destination's file system (free_space.h).
    SpaceReserves spaceReserves;
    // The readers were given a password: encrypted entries are extracted, and one whose data does
    // not come out right is taken for a wrong password.
    bool passwordGiven = false;
    // Where the archive came from (origin_mark.h): every file extracted gets the same mark.
    std::optional<std::string> originMark;
    // -own:X, X already made a name this system can hold: several top-level entries go into a
    // folder X of their own (numbered when X is taken).
    std::optional<std::string> ownFolder;
};

class Writer final : public EntrySink {
public:
    // destinationFd: the destination folder; stagingName: the staging folder inside it (already made).
    Writer(int destinationFd, const std::string& stagingName, const WriterSettings& settings, ProblemLog& log);
    ~Writer() override;

    std::unique_ptr<EntryData> begin(const Entry& entry) override;
    bool wantsData(const Entry& entry) const override;
    void warn(const std::string& message) override;
    bool takesDataFromWorkers() const override { return true; }
    std::unique_ptr<WorkerData> beginForWorker(const Entry& entry) override;

    // Waits for every file still being written or closed and reports those that failed. The
    // reader calls it when it is done, so that the run's outcome counts every file's.
    void finishFiles();
    // Finishes the run: links, folder modes and times, the move into the destination, and the
    // removal of the staging folder. Entries completed before a fatal error are kept this way too.
    void complete();
    // Ends the run without extracting anything: the staging folder is removed unmerged.
    void abandon();

    // How many files, folders and links were extracted.
    std::size_t extractedCount() const { return extracted_; }
    // How many bytes of file data the run wrote, kept or not.
    std::uint64_t bytesWritten() const { return space_.written(); }
    // The folder of its own complete() put the entries in (X or X(N)); nothing when it put them
    // into the destination itself.
    const std::optional<std::string>& ownFolderMade() const { return ownFolderMade_; }

private:
    friend class StagedFile;
    friend class WorkerFile;

    // A File entry's new file in staging, made by beginEntry.
    struct StagedFileStart {
        int fd;
        std::optional<mode_t> modeToSet;  // the mode the umask kept the file from getting
        std::string shownName;
        std::vector<std::string> storedPath;
        std::vector<std::string> placedPath;
    };
    // What begin does for every entry: names, -er, folders, links; for a File entry whose data is
    // wanted, the new file in staging.
    std::optional<StagedFileStart> beginEntry(const Entry& entry);

    struct FolderRecord {
        std::vector<std::string> path;
        mode_t mode;
        std::optional<timespec> modificationTime;
    };
    struct DeferredLink {
        std::vector<std::string> folder;
        std::string name;
        std::string target;
        std::optional<timespec> modificationTime;
    };

    bool isReadOnly(const Entry& entry) const;
    mode_t fileMode(const Entry& entry) const;
    mode_t folderMode(const Entry& entry) const;
    // Reports that needed bytes more do not fit above the reserve, removes the staging folder and
    // ends the run with the write-error code.
    [[noreturn]] void stopForLackOfSpace(const std::string& shownName, std::uint64_t needed);
    // The same when the system says the disk (or this user's quota) is full, whatever was counted.
    [[noreturn]] void stopForFullDisk(const std::string& shownName, int error);
    // Stops the run as above when one more file, folder or link would not fit.
    void ensureRoomForEntry(const std::string& shownName);
    // The same, and counts it.
    void needRoomForEntry(const std::string& shownName);
    // Opens (making it in staging) the folder for an entry; -1 after reporting why it cannot be.
    int prepareFolder(const std::vector<std::string>& folder, const std::string& shownName);
    // The name an entry gets in its folder, or nothing (reported) when it must not be written.
    std::optional<std::string> chooseName(int stagingFolderFd, const std::vector<std::string>& folder,
                                          const std::string& name, const std::string& shownName);
    bool isReservedAtTop(const std::string& name) const;
    // The destination's folder at components as the names and links are judged against it: while
    // it is not known whether the entries go into the destination itself, -1 with ENOENT.
    int destinationFolder(const std::vector<std::string>& components);
    // The target of a link at path in the destination, judged the same way.
    std::optional<std::string> destinationLinkTarget(const std::string& path) const;
    // The top-level names the archive's entries take: what was staged, and where the links go.
    std::vector<std::string> topLevelNames() const;
    // Gathers the staged tree into one folder and moves it into the destination under the first
    // free one of X, X(1), X(2), …; returns 0, or how many entries stay in staging.
    std::size_t placeInOwnFolder();
    bool nameTaken(int stagingFolderFd, int destinationFolderFd, bool atTop, const std::string& name) const;
    void beginFolder(const Entry& entry, const std::vector<std::string>& path);
    void addHardLink(const Entry& entry, const std::vector<std::string>& path);
    void createDeferredLinks();
    bool linkStaysInside(const std::vector<std::string>& folder, const std::string& target) const;
    // The same for a target that climbs with "..".
    bool climbStaysInside(const std::vector<std::string>& folder, const std::string& target);
    void restoreFolderModesAndTimes();
    // Moves what the staging folder holds into the destination; returns how many entries had to be
    // left in staging because moving them failed (entries skipped on purpose are removed).
    std::size_t mergeFolder(int stagingFd, int destinationFd, const std::string& shownPath);
    void keepUnmerged(std::size_t left);
    void fileDone(const std::vector<std::string>& storedPath, const std::vector<std::string>& placedPath);
    // A complete file handed to the writing thread to be closed: the ticket it goes under.
    std::uint64_t closingFile(std::string shownName, std::vector<std::string> storedPath,
                              std::vector<std::string> placedPath);
    // Takes in the files the writing thread has closed (all of them, waiting, with waitForAll):
    // done, or removed and reported.
    void settleClosedFiles(bool waitForAll);
    // The folder is asked of the cache again: errors are rare, and keeping a descriptor of it for
    // every file would cost two system calls each.
    void removeStagedFile(const std::vector<std::string>& placedPath);
    void reportWriteError(const std::string& shownName, int error);

    int destinationFd_;
    common::UniqueFd stagingFd_;
    std::string stagingName_;
    WriterSettings settings_;
    ProblemLog& log_;
    mode_t umask_;
    FolderCache staging_;
    FolderCache destination_;
    SpaceBudget space_;
    // Files' data is written on a thread of its own while the reader decodes on.
    BackgroundWrites backgroundWrites_;
    std::size_t extracted_ = 0;
    // Files handed to the writing thread to be closed, by ticket.
    struct ClosingFile {
        std::string shownName;
        std::vector<std::string> storedPath;
        std::vector<std::string> placedPath;
    };
    std::unordered_map<std::uint64_t, ClosingFile> closing_;
    std::uint64_t nextTicket_ = 0;
    std::vector<FolderRecord> folders_;
    std::vector<DeferredLink> links_;
    // Files in staging whose data a worker writes, until they are settled, by path in staging.
    std::unordered_map<std::string, WorkerFile*> workerFiles_;
    // Cleaned stored path -> path in staging, for hard links that name an earlier entry.
    std::unordered_map<std::string, std::string> placedFiles_;
    // Staging path -> target, for judging where chains of links lead.
    std::map<std::string, std::string> linkTargets_;
    // -or: "folder/name" in staging -> the first number not known to be taken for that name.
    std::unordered_map<std::string, unsigned> nextCollisionNumber_;
    // Whether names and links are judged against the destination's contents (always, unless an own
    // folder was asked for and complete() has not yet decided against it).
    bool judgingAgainstDestination_;
    std::optional<std::string> ownFolderMade_;
};

}  // namespace archiver
