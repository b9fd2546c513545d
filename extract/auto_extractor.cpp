#include "extract/auto_extractor.h"

#include "common/archiver_contract.h"
#include "extract/archiver_installation.h"
#include "extract/folder_layout.h"
#include "platform/process_operations.h"
#include "extract/quiet_folder_memory.h"
#include "extract/volume_sets.h"
#include "extract/write_activity.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

using namespace folder_layout;

struct AutoExtractor::State {
    State(std::shared_ptr<WindowAccess> windowAccess, DialogAccess& dialogAccess, ByteBlock bundleBytes,
          Timing passTiming)
        : window(std::move(windowAccess)), dialogs(dialogAccess), bundle(bundleBytes), timing(passTiming)
    {
    }

    // The window, as a worker reaches it. Once closing has begun a worker's call does nothing
    // (a read gives ""), and closing waits, bounded, for a call already under way.
    std::string readFolder();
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
    bool findFirstArchives(Searches& kinds, std::stop_token stop);
    // Moves one kind's search on to the next archive that may be handled now.
    void advance(KindSearch& kind, const std::string& pattern, std::vector<std::string>& leftForLater);
    void closeSearches(Searches& kinds);
    // Runs the archiver on F/name and files the archive away; false when closing stopped it.
    bool handleArchive(const std::string& name, const std::vector<std::string>& laterVolumes, std::stop_token stop);
    void fileAway(const std::string& name, const std::vector<std::string>& laterVolumes);
    // F joined with suffix, F read anew from the folder box; "" when the box is empty.
    std::string inFolder(std::string_view suffix);

    const std::shared_ptr<WindowAccess> window;
    DialogAccess& dialogs;
    const ByteBlock bundle;
    const Timing timing;

    std::atomic<bool> closing{false};
    std::stop_source stopSource;
    std::shared_timed_mutex windowGate;

    std::mutex passMutex;
    std::condition_variable passEnded;
    bool passRunning = false;

    // Only the running pass touches these.
    QuietFolderMemory quietMemory;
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

namespace {

// Moves the archive folder/name, and the later volumes of its set, into storageFolder. The later
// volumes follow only when the first one could be moved: a set stays whole in one place.
bool moveToStorage(const std::string& folder, const std::string& storageFolder, const std::string& name,
                   const std::vector<std::string>& laterVolumes)
{
    if (!moveFile(folder + "/" + name, storageFolder + "/" + name))
        return false;
    for (const std::string& volume : laterVolumes)
        moveFile(folder + "/" + volume, storageFolder + "/" + volume);
    return true;
}

}  // namespace

std::string AutoExtractor::State::readFolder()
{
    std::shared_lock gate(windowGate);
    return closing ? std::string() : window->readFolderText();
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

std::string AutoExtractor::State::inFolder(std::string_view suffix)
{
    const std::string folder = readFolder();
    return folder.empty() ? std::string() : folder + std::string(suffix);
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
        if (moveToStorage(folder, join(folder, storageFolderSuffix), name, it->laterVolumes))
            unfiled.erase(it);
        return true;
    }
    return false;
}

namespace {

enum class Verdict { take, passOver, later };

struct Candidate {
    Verdict verdict = Verdict::passOver;
    std::vector<std::string> laterVolumes;
};

// Whether the pass may handle the archive folder/name now.
Candidate judge(const std::string& folder, const std::string& name, std::chrono::nanoseconds settleTime)
{
    Candidate candidate;
    // The search lists the folder once, when it starts: a name it gives may since have been filed
    // away with its volume set, or removed by the user.
    struct stat status {};
    if (stat((folder + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return candidate;
    const VolumeRole role = rarVolumeRole(folder, name);
    if (role == VolumeRole::laterVolume)
        return candidate;  // goes with its first volume; while that is missing the set waits
    if (role == VolumeRole::firstVolume) {
        candidate.laterVolumes = laterVolumeNames(folder, name);
        // A volume still to come changes the folder when it arrives, so the set is simply passed
        // over until then.
        const std::string& last = candidate.laterVolumes.empty() ? name : candidate.laterVolumes.back();
        if (!volumeSaysItIsLast(folder, last))
            return candidate;
    }

    bool busy = fileMayStillBeWritten(folder + "/" + name, settleTime);
    for (size_t i = 0; !busy && i < candidate.laterVolumes.size(); ++i)
        busy = fileMayStillBeWritten(folder + "/" + candidate.laterVolumes[i], settleTime);
    candidate.verdict = busy ? Verdict::later : Verdict::take;
    return candidate;
}

// Whether every archive a search left for later is still being written. Appending to a file does not
// change the folder's times, so these are looked at on every check.
bool allStillBeingWritten(const std::vector<std::string>& paths, std::chrono::nanoseconds settleTime)
{
    for (const std::string& path : paths)
        if (!fileMayStillBeWritten(path, settleTime))
            return false;
    return true;
}

}  // namespace

// The search of one kind of archive, and the archive of that kind to handle next.
struct AutoExtractor::State::KindSearch {
    FileSearch search;
    std::string folder;  // the folder text this kind's search was started with
    std::string name;    // N: the archive to handle next, or ""
    std::vector<std::string> laterVolumes;
};

void AutoExtractor::State::closeSearches(Searches& kinds)
{
    for (KindSearch& kind : kinds)
        closeFileSearch(kind.search);
}

void AutoExtractor::State::advance(KindSearch& kind, const std::string& pattern, std::vector<std::string>& leftForLater)
{
    std::string name = findFile(pattern, kind.search);
    while (!name.empty()) {
        if (!fileAwayIfAlreadyExtracted(kind.folder, name)) {
            Candidate candidate = judge(kind.folder, name, timing.settleTime);
            if (candidate.verdict == Verdict::take) {
                kind.laterVolumes = std::move(candidate.laterVolumes);
                break;
            }
            if (candidate.verdict == Verdict::later)
                leftForLater.push_back(kind.folder + "/" + name);
        }
        name = findFile("", kind.search);
    }
    kind.name = name;
}

bool AutoExtractor::State::findFirstArchives(Searches& kinds, std::stop_token stop)
{
    std::vector<std::string> leftForLater;  // archives (first volumes) still being written
    std::optional<FolderStamp> stamp;
    bool sameFolderThroughout = true;
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (stop.stop_requested())
            return false;
        kinds[k].folder = readFolder();
        // An empty folder text (the box cleared, or the window closing) would make the searches
        // look at "/".
        if (kinds[k].folder.empty())
            return false;
        if (k == 0) {
            // The stamp comes before the search, so a change during the search is seen next time.
            stamp = takeFolderStamp(kinds[0].folder);
            if (stamp && quietMemory.unchangedSinceQuietSearch(*stamp) &&
                allStillBeingWritten(quietMemory.leftForLater(), timing.settleTime))
                return false;
        } else if (kinds[k].folder != kinds[0].folder) {
            sameFolderThroughout = false;
        }
        advance(kinds[k], join(kinds[k].folder, archivePatterns[k]), leftForLater);
    }

    const bool anything =
        std::any_of(kinds.begin(), kinds.end(), [](const KindSearch& kind) { return !kind.name.empty(); });
    if (!anything && stamp && sameFolderThroughout)
        quietMemory.rememberQuietSearch(*stamp, std::move(leftForLater));
    else
        quietMemory.forget();
    return anything;
}

bool AutoExtractor::State::handleArchive(const std::string& name, const std::vector<std::string>& laterVolumes,
                                         std::stop_token stop)
{
    // Every path reads the folder text anew; should it turn empty (box cleared, window closing)
    // nothing is run or moved under "/".
    const std::string storageFolder = inFolder(storageFolderSuffix);
    if (!storageFolder.empty())
        createDirectory(storageFolder);
    writeLabel(std::string(startedLabelPrefix) + name);

    const std::string archiver = inFolder(archiverSuffix);
    const std::string archive = inFolder("/" + name);
    const std::string destination = inFolder("");
    int exitStatus = -1;
    const bool started =
        !archiver.empty() && !archive.empty() && !destination.empty() &&
        runProgram(common::archiverCommandLine(archiver, archive, destination), true, &exitStatus, stop);
    const bool extracted = started && common::extractedCompletely(exitStatus);
    // Closing stopped the archiver: the archive stays where it is, untouched, and is handled in
    // full next time. An archiver that had finished is filed as usual.
    if (stop.stop_requested() && !extracted)
        return false;

    fileAway(name, laterVolumes);
    writeLabel(extracted ? std::string(doneLabel) : std::string(failedLabelPrefix) + name);
    return true;
}

void AutoExtractor::State::fileAway(const std::string& name, const std::vector<std::string>& laterVolumes)
{
    const std::string folder = readFolder();
    const std::string storageFolder = inFolder(storageFolderSuffix);
    if (folder.empty() || storageFolder.empty())
        return;
    if (!moveToStorage(folder, storageFolder, name, laterVolumes))
        rememberUnfiled(folder + "/" + name, laterVolumes);
}

void AutoExtractor::State::runPass(std::stop_token stop)
{
    Searches kinds;
    if (findFirstArchives(kinds, stop)) {
        // Archives found still being written from here on are met again by the next pass.
        std::vector<std::string> leftForLater;
        // No tick may start a second pass while this one handles archives.
        writePeriod(checkPeriodPaused);
        for (KindSearch& kind : kinds) {
            while (!kind.name.empty()) {
                if (stop.stop_requested() || !handleArchive(kind.name, kind.laterVolumes, stop))
                    return closeSearches(kinds);
                advance(kind, "", leftForLater);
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
    if (window.readFolderText().empty()) {
        state_->dialogs.showMessage(std::string(noFolderMessage));
        return;
    }
    // Without a working archiver every archive would be filed away unextracted: the check stays off.
    const auto readAnew = [&window](std::string_view suffix) { return join(window.readFolderText(), suffix); };
    if (const std::optional<std::string> problem = installArchiver(readAnew, state_->bundle)) {
        state_->dialogs.showMessage(*problem);
        return;
    }
    window.writeCheckPeriod(checkPeriodOn);
}

void AutoExtractor::removeToolFolder()
{
    const std::string folder = state_->window->readFolderText();
    state_->stopPassesForGood();
    // With no folder set the path would name a folder at the root that this program never made.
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
