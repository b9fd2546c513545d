#include "extract/auto_extractor.h"

#include "common/archiver_contract.h"
#include "common/free_space.h"
#include "extract/archive_filing.h"
#include "extract/archive_judging.h"
#include "extract/archiver_installation.h"
#include "extract/folder_choice.h"
#include "extract/folder_layout.h"
#include "extract/nesting_memory.h"
#include "extract/quiet_folder_memory.h"
#include "platform/process_operations.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

using namespace folder_layout;

struct AutoExtractor::State {
    State(std::shared_ptr<WindowAccess> windowAccess, DialogAccess& dialogAccess, ByteBlock bundleBytes,
          Timing passTiming)
        : window(std::move(windowAccess)), dialogs(dialogAccess), bundle(bundleBytes), timing(passTiming),
          archiverBytes(archiverInBundle(bundleBytes))
    {
    }

    // The folder fixed by the last successful start; "" before it and once closing has begun.
    std::string watchedFolder();
    void setWatchedFolder(const std::string& folder);

    // The window, as a worker reaches it. Once closing has begun a worker's call does nothing,
    // and closing waits, bounded, for a call already under way.
    void writeLabel(const std::string& text);
    void writePeriod(int milliseconds);

    bool tryBeginPass();
    void endPass();
    bool waitUntilNoPass(std::chrono::milliseconds limit);
    void stopPassesForGood();

    // One pass: find the first archive of each kind, handle each archive in turn, file it away.
    void runPass(std::stop_token stop);

    struct KindSearch;
    using Searches = std::array<KindSearch, archivePatterns.size()>;
    // Starts the search of every kind; false when there is nothing to handle (or the pass must end).
    bool findFirstArchives(const std::string& folder, Searches& kinds, std::stop_token stop);
    // Moves one kind's search on to the next archive that may be handled now.
    void advance(const std::string& folder, KindSearch& kind, const std::string& pattern,
                 std::vector<std::string>& leftForLater);
    void closeSearches(Searches& kinds);

    enum class Next { goOn, endPass, stopped };
    // Runs the archiver on folder/name and files the archive away.
    Next handleArchive(const std::string& folder, const std::string& name, const std::vector<std::string>& laterVolumes,
                       std::stop_token stop);
    void fileAway(const std::string& folder, const std::string& name, const std::vector<std::string>& laterVolumes);
    // The installed archiver, checked and opened for running; installed again when it is missing or
    // is not the bundle's. Not valid when it cannot be.
    common::UniqueFd checkedArchiver(const std::string& folder);
    // Whether folder's file system has more free space than the reserve.
    bool spaceToExtract(const std::string& folder) const;

    const std::shared_ptr<WindowAccess> window;
    DialogAccess& dialogs;
    const ByteBlock bundle;
    const Timing timing;
    // The archiver's own bytes, what the installed file must hold before it runs.
    const std::string archiverBytes;

    std::mutex folderMutex;
    std::string folder;

    std::atomic<bool> closing{false};
    std::stop_source stopSource;
    std::shared_timed_mutex windowGate;

    std::mutex passMutex;
    std::condition_variable passEnded;
    bool passRunning = false;

    // Only the running pass touches these.
    QuietFolderMemory quietMemory;
    NestingMemory nesting;
    // Archives the archiver has run on but that could not be filed away (the storage folder cannot
    // be made or written). Running the archiver on them again would add a renamed copy of every
    // file at each check, so later passes only try to file them.
    struct UnfiledArchive {
        std::string path;
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        std::vector<std::string> laterVolumes;
    };
    std::vector<UnfiledArchive> unfiled;
    bool fileAwayIfAlreadyExtracted(const std::string& folder, const std::string& name);
    void rememberUnfiled(const std::string& path, std::vector<std::string> laterVolumes);
};

std::string AutoExtractor::State::watchedFolder()
{
    std::lock_guard lock(folderMutex);
    return closing ? std::string() : folder;
}

void AutoExtractor::State::setWatchedFolder(const std::string& chosen)
{
    std::lock_guard lock(folderMutex);
    folder = chosen;
}

void AutoExtractor::State::writeLabel(const std::string& text)
{
    std::shared_lock gate(windowGate);
    if (!closing)
        window->writeLabelText(text);
}

void AutoExtractor::State::writePeriod(int milliseconds)
{
    std::shared_lock gate(windowGate);
    if (!closing)
        window->writeCheckPeriod(milliseconds);
}

bool AutoExtractor::State::tryBeginPass()
{
    std::lock_guard lock(passMutex);
    if (passRunning || closing)
        return false;
    passRunning = true;
    return true;
}

void AutoExtractor::State::endPass()
{
    std::lock_guard lock(passMutex);
    passRunning = false;
    passEnded.notify_all();
}

bool AutoExtractor::State::waitUntilNoPass(std::chrono::milliseconds limit)
{
    std::unique_lock lock(passMutex);
    return passEnded.wait_for(lock, limit, [this] { return !passRunning; });
}

void AutoExtractor::State::stopPassesForGood()
{
    if (closing.exchange(true))
        return;
    stopSource.request_stop();  // the running archiver gets SIGTERM and cleans up after itself
    waitUntilNoPass(timing.closeWaitLimit);
    // A worker call that was already under way when closing began is let finish, within bounds;
    // after that no worker reaches the window again.
    if (windowGate.try_lock_for(std::chrono::milliseconds(500)))
        windowGate.unlock();
}

void AutoExtractor::State::rememberUnfiled(const std::string& path, std::vector<std::string> laterVolumes)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        unfiled.push_back(
            {path, status.st_dev, status.st_ino, status.st_size, status.st_mtim, std::move(laterVolumes)});
}

bool AutoExtractor::State::fileAwayIfAlreadyExtracted(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    for (auto it = unfiled.begin(); it != unfiled.end(); ++it) {
        // The same file, unchanged; a new archive under the same name is handled as usual.
        if (it->device != status.st_dev || it->inode != status.st_ino || it->size != status.st_size ||
            it->modified.tv_sec != status.st_mtim.tv_sec || it->modified.tv_nsec != status.st_mtim.tv_nsec)
            continue;
        createDirectory(join(folder, storageFolderSuffix));
        if (fileIntoStorage(folder, join(folder, storageFolderSuffix), name, it->laterVolumes))
            unfiled.erase(it);
        return true;
    }
    return false;
}

// The search of one kind of archive, and the archive of that kind to handle next.
struct AutoExtractor::State::KindSearch {
    FileSearch search;
    std::string name;  // N: the archive to handle next, or ""
    std::vector<std::string> laterVolumes;
};

void AutoExtractor::State::closeSearches(Searches& kinds)
{
    for (KindSearch& kind : kinds)
        closeFileSearch(kind.search);
}

void AutoExtractor::State::advance(const std::string& folder, KindSearch& kind, const std::string& pattern,
                                   std::vector<std::string>& leftForLater)
{
    std::string name = findFile(pattern, kind.search);
    while (!name.empty()) {
        if (!fileAwayIfAlreadyExtracted(folder, name)) {
            Candidate candidate = judge(folder, name, timing.settleTime);
            if (candidate.verdict == Verdict::take) {
                kind.laterVolumes = std::move(candidate.laterVolumes);
                break;
            }
            if (candidate.verdict == Verdict::later)
                leftForLater.push_back(folder + "/" + name);
        }
        name = findFile("", kind.search);
    }
    kind.name = name;
}

bool AutoExtractor::State::findFirstArchives(const std::string& folder, Searches& kinds, std::stop_token stop)
{
    // The stamp comes before the search, so a change during the search is seen next time.
    const std::optional<FolderStamp> stamp = takeFolderStamp(folder);
    if (stamp && quietMemory.unchangedSinceQuietSearch(*stamp) &&
        allStillBeingWritten(quietMemory.leftForLater(), timing.settleTime))
        return false;
    std::vector<std::string> leftForLater;  // archives (first volumes) still being written
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (stop.stop_requested())
            return false;
        advance(folder, kinds[k], join(folder, archivePatterns[k]), leftForLater);
    }

    const bool anything =
        std::any_of(kinds.begin(), kinds.end(), [](const KindSearch& kind) { return !kind.name.empty(); });
    if (!anything && stamp)
        quietMemory.rememberQuietSearch(*stamp, std::move(leftForLater));
    else
        quietMemory.forget();
    return anything;
}

bool AutoExtractor::State::spaceToExtract(const std::string& folder) const
{
    struct statvfs fileSystem {};
    if (::statvfs(folder.c_str(), &fileSystem) != 0)
        return true;  // the archiver finds out for itself
    const std::uint64_t blockSize = fileSystem.f_frsize;
    const std::uint64_t reserve =
        timing.freeSpaceReserve.value_or(common::freeSpaceReserve(blockSize * fileSystem.f_blocks));
    return blockSize * fileSystem.f_bavail > reserve;
}

common::UniqueFd AutoExtractor::State::checkedArchiver(const std::string& folder)
{
    const std::string path = join(folder, archiverSuffix);
    if (common::UniqueFd checked = openVerifiedArchiver(path, archiverBytes))
        return checked;
    // Removed, damaged or replaced by someone else: what is there is never run.
    const auto inFolder = [&folder](std::string_view suffix) { return join(folder, suffix); };
    if (installArchiver(inFolder, bundle))
        return {};
    return openVerifiedArchiver(path, archiverBytes);
}

AutoExtractor::State::Next AutoExtractor::State::handleArchive(const std::string& folder, const std::string& name,
                                                               const std::vector<std::string>& laterVolumes,
                                                               std::stop_token stop)
{
    const std::string archive = folder + "/" + name;
    const std::string failed = std::string(failedLabelPrefix) + name;
    createDirectory(join(folder, storageFolderSuffix));
    writeLabel(std::string(startedLabelPrefix) + name);

    const int depth = nesting.depthOf(archive);
    if (depth > NestingMemory::maximumDepth) {
        // An archive out of an archive out of … : filed unextracted, so the chain ends here.
        fileAway(folder, name, laterVolumes);
        writeLabel(failed);
        return Next::goOn;
    }
    if (!spaceToExtract(folder)) {
        // Nothing more is extracted in this pass; the archives wait until there is room.
        writeLabel(failed);
        return Next::endPass;
    }
    const common::UniqueFd archiver = checkedArchiver(folder);
    if (!archiver) {
        writeLabel(failed);  // not filed: it is tried again once the archiver can run
        return Next::goOn;
    }

    const std::set<NestingMemory::Identity> before = NestingMemory::archivesIn(folder);
    RunWatch watch;
    watch.programFd = archiver.get();
    watch.idleLimit = timing.archiverIdleLimit;
    const WatchedRun run =
        runWatchedProgram(common::archiverCommandLine(join(folder, archiverSuffix), archive, folder), watch, stop);
    const bool extracted = run.started && !run.stoppedIdle && common::extractedCompletely(run.exitStatus);
    // Closing stopped the archiver: the archive stays where it is, untouched, and is handled in
    // full next time. An archiver that had finished is filed as usual.
    if (stop.stop_requested() && !extracted)
        return Next::stopped;
    if (!run.started) {
        writeLabel(failed);
        return Next::goOn;
    }
    nesting.rememberNew(before, NestingMemory::archivesIn(folder), depth);
    fileAway(folder, name, laterVolumes);
    writeLabel(extracted ? std::string(doneLabel) : failed);
    return Next::goOn;
}

void AutoExtractor::State::fileAway(const std::string& folder, const std::string& name,
                                    const std::vector<std::string>& laterVolumes)
{
    nesting.forget(folder + "/" + name);
    if (!fileIntoStorage(folder, join(folder, storageFolderSuffix), name, laterVolumes))
        rememberUnfiled(folder + "/" + name, laterVolumes);
}

void AutoExtractor::State::runPass(std::stop_token stop)
{
    const std::string folder = watchedFolder();
    if (folder.empty())
        return;
    Searches kinds;
    if (findFirstArchives(folder, kinds, stop)) {
        // Archives found still being written from here on are met again by the next pass.
        std::vector<std::string> leftForLater;
        // No tick may start a second pass while this one handles archives.
        writePeriod(checkPeriodPaused);
        Next next = Next::goOn;
        for (KindSearch& kind : kinds) {
            while (!kind.name.empty() && next == Next::goOn) {
                next =
                    stop.stop_requested() ? Next::stopped : handleArchive(folder, kind.name, kind.laterVolumes, stop);
                if (next == Next::stopped)
                    return closeSearches(kinds);
                advance(folder, kind, "", leftForLater);
            }
        }
        writePeriod(checkPeriodOn);
    }
    closeSearches(kinds);
}

namespace {

std::shared_ptr<WindowAccess> borrow(WindowAccess& window)
{
    return std::shared_ptr<WindowAccess>(&window, [](WindowAccess*) {});
}

}  // namespace

AutoExtractor::AutoExtractor(WindowAccess& window, DialogAccess& dialogs, ByteBlock bundle)
    : AutoExtractor(borrow(window), dialogs, bundle, Timing{})
{
}

AutoExtractor::AutoExtractor(WindowAccess& window, DialogAccess& dialogs, ByteBlock bundle, Timing timing)
    : AutoExtractor(borrow(window), dialogs, bundle, timing)
{
}

AutoExtractor::AutoExtractor(std::shared_ptr<WindowAccess> window, DialogAccess& dialogs, ByteBlock bundle,
                             Timing timing)
    : state_(std::make_shared<State>(std::move(window), dialogs, bundle, timing))
{
}

AutoExtractor::~AutoExtractor()
{
    state_->stopPassesForGood();
}

void AutoExtractor::startAutoExtract()
{
    WindowAccess& window = *state_->window;
    // The folder is taken once: editing the box afterwards changes nothing until the next start.
    const std::string folder = window.readFolderText();
    if (folder.empty()) {
        state_->dialogs.showMessage(std::string(noFolderMessage));
        return;
    }
    if (const std::optional<std::string> refused = whyFolderIsRefused(folder)) {
        state_->dialogs.showMessage(*refused);
        return;
    }
    // Without a working archiver every archive would be filed away unextracted: the check stays off.
    const auto inFolder = [&folder](std::string_view suffix) { return join(folder, suffix); };
    if (const std::optional<std::string> problem = installArchiver(inFolder, state_->bundle)) {
        state_->dialogs.showMessage(*problem);
        return;
    }
    state_->setWatchedFolder(folder);
    window.writeCheckPeriod(checkPeriodOn);
}

void AutoExtractor::removeToolFolder()
{
    const std::string folder = state_->watchedFolder();
    state_->stopPassesForGood();
    // Before any start there is no tool folder of ours to remove.
    if (!folder.empty())
        deleteDirectoryTree(join(folder, toolFolderSuffix));
}

void AutoExtractor::onCheckTick()
{
    if (!state_->tryBeginPass())
        return;  // the running pass goes on; this tick starts nothing
    std::shared_ptr<State> state = state_;
    const bool started = startThread([state] {
        state->runPass(state->stopSource.get_token());
        state->endPass();
    });
    if (!started)
        state_->endPass();
}

void AutoExtractor::runExtractionPass()
{
    if (!state_->tryBeginPass())
        return;
    state_->runPass(state_->stopSource.get_token());
    state_->endPass();
}

bool AutoExtractor::waitUntilNoPass(std::chrono::milliseconds limit)
{
    return state_->waitUntilNoPass(limit);
}
