#include "extract/auto_extractor.h"

#include "common/archiver_contract.h"
#include "common/free_space.h"
#include "extract/archive_filing.h"
#include "extract/archive_judging.h"
#include "extract/archiver_installation.h"
#include "extract/failure_reasons.h"
#include "extract/folder_choice.h"
#include "extract/folder_layout.h"
#include "extract/nesting_memory.h"
#include "extract/password_waits.h"
#include "extract/quiet_folder_memory.h"
#include "platform/file_status.h"
#include "platform/process_operations.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

using namespace folder_layout;

namespace {

// A label shows how far the archiver has got once it has taken this long, and at most this often.
constexpr auto progressAfter = std::chrono::seconds(1);

// The archiver stopped for want of the right password (and extracted nothing).
bool needsPassword(const WatchedRun& run)
{
    return run.started && !run.stoppedIdle &&
           (run.exitStatus == common::ExitPasswordNeeded || run.exitStatus == common::ExitWrongPassword);
}

std::uint64_t sizeOf(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    return status ? status->size : 0;
}

}  // namespace

struct AutoExtractor::State : std::enable_shared_from_this<AutoExtractor::State> {
    State(std::shared_ptr<WindowAccess> windowAccess, DialogAccess& dialogAccess,
          std::shared_ptr<PasswordAccess> passwordAccess, ByteBlock bundleBytes, Timing passTiming)
        : window(std::move(windowAccess)), dialogs(dialogAccess), passwords(std::move(passwordAccess)),
          bundle(bundleBytes), timing(passTiming), archiverBytes(archiverInBundle(bundleBytes))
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
    // How the archive just handled came out, for the label at the end of the pass.
    struct Outcome {
        Next next = Next::goOn;
        std::string failedLabel;  // "" when it was extracted
    };
    // Runs the archiver on folder/name and files the archive away.
    Outcome handleArchive(const std::string& folder, const std::string& name,
                          const std::vector<std::string>& laterVolumes, std::stop_token stop);
    // Files the archive away; its name in storage, or "" when it stays in the folder for now.
    std::string fileAway(const std::string& folder, const std::string& name,
                         const std::vector<std::string>& laterVolumes);
    // One run of the archiver (from archiverFd) on the archive, with a password when one is given.
    WatchedRun runArchiver(int archiverFd, const std::string& folder, const std::string& name,
                           const std::optional<std::string>& password, std::uint64_t totalBytes, std::stop_token stop);
    // Asks the user for the archive's password; the answer comes to passwordWaits.
    void askForPassword(const std::string& folder, const std::string& name, bool afterWrongOne);
    // Shows the share of the archive the archiver has read, once it has taken a second.
    std::function<void(std::uint64_t)> progressShower(const std::string& name, std::uint64_t totalBytes);
    void record(const std::string& name, bool extracted, std::string reason, std::string filedAs);
    Outcome failure(const std::string& name, std::string_view reason, std::string filedAs, Next next = Next::goOn);
    // The installed archiver, checked and opened for running; installed again when it is missing or
    // is not the bundle's. Not valid when it cannot be.
    common::UniqueFd checkedArchiver(const std::string& folder);
    // Whether folder's file system has more free space than the reserve.
    bool spaceToExtract(const std::string& folder) const;

    const std::shared_ptr<WindowAccess> window;
    DialogAccess& dialogs;
    const std::shared_ptr<PasswordAccess> passwords;  // may be null
    PasswordWaits passwordWaits;
    const ByteBlock bundle;
    const Timing timing;
    // The archiver's own bytes, what the installed file must hold before it runs.
    const std::string archiverBytes;

    std::mutex folderMutex;
    std::string folder;

    mutable std::mutex recordMutex;
    std::vector<ExtractionRecord> results;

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
        FileStatus status;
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
    if (const std::optional<FileStatus> status = fileStatus(path))
        unfiled.push_back({path, *status, std::move(laterVolumes)});
}

bool AutoExtractor::State::fileAwayIfAlreadyExtracted(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    const std::optional<FileStatus> status = fileStatus(path);
    if (!status)
        return false;
    for (auto it = unfiled.begin(); it != unfiled.end(); ++it) {
        // The same file, unchanged; a new archive under the same name is handled as usual.
        if (it->status.device != status->device || it->status.fileId != status->fileId ||
            it->status.size != status->size || it->status.modified != status->modified)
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
        if (!passwordWaits.isWaiting(folder + "/" + name) && !fileAwayIfAlreadyExtracted(folder, name)) {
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
    // An answer to a password question changes nothing in the folder, but its archive is due now.
    const bool answered = passwordWaits.answersArrived();
    if (!answered && stamp && quietMemory.unchangedSinceQuietSearch(*stamp) &&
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
    const std::optional<DiskSpace> space = diskSpaceOf(folder);
    if (!space)
        return true;  // the archiver finds out for itself
    const std::uint64_t reserve = timing.freeSpaceReserve.value_or(common::freeSpaceReserve(space->total));
    return space->available > reserve;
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

void AutoExtractor::State::record(const std::string& name, bool extracted, std::string reason, std::string filedAs)
{
    std::lock_guard lock(recordMutex);
    results.push_back({std::chrono::system_clock::now(), name, extracted, std::move(reason), std::move(filedAs)});
}

AutoExtractor::State::Outcome AutoExtractor::State::failure(const std::string& name, std::string_view reason,
                                                            std::string filedAs, Next next)
{
    Outcome outcome{next, failedLabelText(name, reason)};
    writeLabel(outcome.failedLabel);
    record(name, false, std::string(reason), std::move(filedAs));
    return outcome;
}

WatchedRun AutoExtractor::State::runArchiver(int archiverFd, const std::string& folder, const std::string& name,
                                             const std::optional<std::string>& password, std::uint64_t totalBytes,
                                             std::stop_token stop)
{
    RunWatch watch;
    watch.programFd = archiverFd;
    watch.idleLimit = timing.archiverIdleLimit;
    watch.progress = progressShower(name, totalBytes);
    watch.keepErrorOutput = true;
    if (password)
        watch.standardInput = *password + "\n";
    return runWatchedProgram(
        common::archiverCommandLine(join(folder, archiverSuffix), folder + "/" + name, folder, password.has_value()),
        watch, stop);
}

void AutoExtractor::State::askForPassword(const std::string& folder, const std::string& name, bool afterWrongOne)
{
    const std::string archive = folder + "/" + name;
    passwordWaits.asked(archive);
    std::shared_lock gate(windowGate);
    if (closing)
        return;
    // The answer may come after the extractor is gone: it then goes nowhere.
    std::weak_ptr<State> self = weak_from_this();
    passwords->askForPassword(name, afterWrongOne, [self, archive](std::optional<std::string> password) {
        if (const std::shared_ptr<State> state = self.lock())
            state->passwordWaits.answer(archive, std::move(password));
    });
}

std::function<void(std::uint64_t)> AutoExtractor::State::progressShower(const std::string& name,
                                                                        std::uint64_t totalBytes)
{
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    auto shown = began;
    return [this, name, totalBytes, began, shown](std::uint64_t bytesRead) mutable {
        const auto now = Clock::now();
        if (totalBytes == 0 || now - began < progressAfter || now - shown < progressAfter)
            return;
        shown = now;
        // The archiver reads a little besides its archive; it is not done before it has ended.
        const std::uint64_t percent = std::min<std::uint64_t>(99, bytesRead / (totalBytes / 100 + 1));
        writeLabel(std::string(startedLabelPrefix) + name + "  " + std::to_string(percent) + "%");
    };
}

AutoExtractor::State::Outcome AutoExtractor::State::handleArchive(const std::string& folder, const std::string& name,
                                                                  const std::vector<std::string>& laterVolumes,
                                                                  std::stop_token stop)
{
    const std::string archive = folder + "/" + name;
    createDirectory(join(folder, storageFolderSuffix));
    writeLabel(std::string(startedLabelPrefix) + name);

    const int depth = nesting.depthOf(archive);
    if (depth > NestingMemory::maximumDepth) {
        // An archive out of an archive out of … : filed unextracted, so the chain ends here.
        return failure(name, reasonText({FailureKind::nestedTooDeep}), fileAway(folder, name, laterVolumes));
    }
    if (!spaceToExtract(folder)) {
        // Nothing more is extracted in this pass; the archives wait until there is room.
        return failure(name, reasonText({FailureKind::noFreeSpace}), "", Next::endPass);
    }
    const common::UniqueFd archiver = checkedArchiver(folder);
    if (!archiver) {
        // Not filed: it is tried again once the archiver can be installed.
        return failure(name, reasonText({FailureKind::archiverNotInstalled}), "");
    }

    std::uint64_t totalBytes = 0;
    for (const std::string& part : laterVolumes)
        totalBytes += sizeOf(folder + "/" + part);
    totalBytes += sizeOf(archive);
    const std::set<NestingMemory::Identity> before = NestingMemory::archivesIn(folder);
    // The user's answer to an earlier question goes first; otherwise no password, then the
    // remembered ones in their order.
    const std::optional<std::string> given = passwordWaits.takeAnswer(archive);
    WatchedRun run = runArchiver(archiver.get(), folder, name, given, totalBytes, stop);
    if (!given && passwords && needsPassword(run)) {
        for (const std::string& remembered : passwords->rememberedPasswords()) {
            if (stop.stop_requested())
                break;
            run = runArchiver(archiver.get(), folder, name, remembered, totalBytes, stop);
            if (!needsPassword(run))
                break;
        }
    }
    const bool extracted = run.started && !run.stoppedIdle && common::extractedCompletely(run.exitStatus);
    // Closing stopped the archiver: the archive stays where it is, untouched, and is handled in
    // full next time. An archiver that had finished is filed as usual.
    if (stop.stop_requested() && !extracted)
        return Outcome{Next::stopped, ""};
    if (!run.started)
        return failure(name, reasonText(failureReason(run)), "");  // stays, for when the archiver can run
    if (passwords && needsPassword(run)) {
        // Nothing was extracted: the archive stays until the user gives its password.
        // A remembered password that does not fit is no mistake of the user's.
        askForPassword(folder, name, given.has_value());
        return failure(name, reasonText({given ? FailureKind::wrongPassword : FailureKind::passwordNeeded}), "");
    }
    if (extracted && given)
        passwords->rememberPassword(*given);
    nesting.rememberNew(before, NestingMemory::archivesIn(folder), depth);
    std::string filedAs = fileAway(folder, name, laterVolumes);
    if (!extracted)
        return failure(name, reasonText(failureReason(run)), std::move(filedAs));
    record(name, true, "", std::move(filedAs));
    return Outcome{};
}

std::string AutoExtractor::State::fileAway(const std::string& folder, const std::string& name,
                                           const std::vector<std::string>& laterVolumes)
{
    nesting.forget(folder + "/" + name);
    std::optional<std::string> stored = fileIntoStorage(folder, join(folder, storageFolderSuffix), name, laterVolumes);
    if (!stored)
        rememberUnfiled(folder + "/" + name, laterVolumes);
    return stored.value_or("");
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
        std::string lastFailure;  // the label of the pass's last failure, which outlasts later successes
        for (KindSearch& kind : kinds) {
            while (!kind.name.empty() && next == Next::goOn) {
                if (stop.stop_requested())
                    return closeSearches(kinds);
                const Outcome outcome = handleArchive(folder, kind.name, kind.laterVolumes, stop);
                next = outcome.next;
                if (next == Next::stopped)
                    return closeSearches(kinds);
                // "处理完毕！" only while the whole pass has gone well; otherwise the last failure stays.
                if (!outcome.failedLabel.empty())
                    lastFailure = outcome.failedLabel;
                else
                    writeLabel(lastFailure.empty() ? std::string(doneLabel) : lastFailure);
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
    : AutoExtractor(std::move(window), dialogs, nullptr, bundle, timing)
{
}

AutoExtractor::AutoExtractor(std::shared_ptr<WindowAccess> window, DialogAccess& dialogs,
                             std::shared_ptr<PasswordAccess> passwords, ByteBlock bundle, Timing timing)
    : state_(std::make_shared<State>(std::move(window), dialogs, std::move(passwords), bundle, timing))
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

std::vector<ExtractionRecord> AutoExtractor::records() const
{
    std::lock_guard lock(state_->recordMutex);
    return state_->results;
}

bool AutoExtractor::waitUntilNoPass(std::chrono::milliseconds limit)
{
    return state_->waitUntilNoPass(limit);
}
