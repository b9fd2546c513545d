#include "extract/auto_extract_session.h"

#include "common/archiver_contract.h"
#include "common/free_space.h"
#include "extract/archive_filing.h"
#include "extract/archive_judging.h"
#include "extract/archiver_installation.h"
#include "extract/archiver_memory.h"
#include "extract/batch_tally.h"
#include "extract/failure_reasons.h"
#include "extract/filed_archives.h"
#include "extract/folder_choice.h"
#include "extract/folder_layout.h"
#include "extract/nesting_memory.h"
#include "extract/own_folder_name.h"
#include "extract/password_questions.h"
#include "extract/password_waits.h"
#include "extract/quiet_folder_memory.h"
#include "extract/record_store.h"
#include "extract/window_texts.h"
#include "platform/file_lock.h"
#include "platform/file_status.h"
#include "platform/program_file.h"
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

// The status tells how far the archiver has got once it has taken this long, and at most this often.
constexpr auto progressAfter = std::chrono::seconds(1);
// A start on a folder that holds more archives than this asks first: the user may have named a
// download folder full of old archives, which would all be extracted and filed away.
constexpr int archivesStartedWithoutAsking = 5;

// The archiver stopped for want of the right password (and extracted nothing).
bool needsPassword(const WatchedRun& run)
{
    return run.started && !run.stoppedIdle &&
           (run.exitStatus == common::ExitPasswordNeeded || run.exitStatus == common::ExitWrongPassword);
}

// The reason an archive is filed unextracted when its family's budget does not grant its run.
std::optional<FailureKind> budgetSpent(NestingMemory::Grant grant)
{
    switch (grant) {
    case NestingMemory::Grant::granted:
        return std::nullopt;
    case NestingMemory::Grant::runsSpent:
        return FailureKind::tooManyNested;
    case NestingMemory::Grant::entriesSpent:
        return FailureKind::tooManyFilesExtracted;
    case NestingMemory::Grant::bytesSpent:
        return FailureKind::tooMuchDataExtracted;
    }
    return FailureKind::tooManyNested;
}

// The archives a pass would handle in folder now or soon: later volumes, links and the like are
// not counted, and a set counts once.
int archivesWaitingIn(const std::string& folder)
{
    int count = 0;
    for (std::string_view pattern : archivePatterns) {
        FileSearch search;
        for (std::string name = findFile(join(folder, pattern), search); !name.empty(); name = findFile("", search))
            if (judge(folder, name, std::chrono::nanoseconds(0)).verdict != Verdict::passOver)
                ++count;
        closeFileSearch(search);
    }
    return count;
}

std::uint64_t sizeOf(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    return status ? status->size : 0;
}

}  // namespace

struct AutoExtractSession::State : std::enable_shared_from_this<AutoExtractSession::State> {
    State(std::shared_ptr<SessionEvents> sessionEvents, std::shared_ptr<PasswordAccess> passwordAccess,
          ByteBlock bundleBytes, Timing passTiming, std::shared_ptr<RecordStore> recordStore)
        : events(std::move(sessionEvents)), passwords(std::move(passwordAccess)), bundle(bundleBytes),
          timing(passTiming), archiverBytes(archiverInBundle(bundleBytes)),
          results(recordStore ? std::move(recordStore) : std::make_shared<RecordStore>()),
          nesting(NestingBudget{passTiming.runsPerDroppedArchive, passTiming.filesPerDroppedArchive})
    {
    }

    // The folder fixed by the last successful start; "" before it and once closing has begun.
    std::string watchedFolder();
    void setWatchedFolder(const std::string& folder);

    // The events, from whichever thread. Once closing has begun they go nowhere, and closing
    // waits, bounded, for one already under way.
    void showStatus(const SessionStatus& status);
    void showWatching(bool on, const std::string& folder);

    bool tryBeginPass();
    // Removes a tool folder whose watching ended while the pass ran, then lets the next pass begin.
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
    // How the archive just handled came out, for the batch's result.
    struct Outcome {
        Next next = Next::goOn;
        std::optional<FailureReason> failed;  // nothing when it was extracted
        bool awaitsPassword = false;          // failed, and it stays until its password comes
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
    // Asks the user for the archive's password, or puts the question in line behind the one open;
    // the answer comes to passwordWaits.
    void askForPassword(const std::string& folder, const std::string& name, bool afterWrongOne);
    // Puts a question to the user now.
    void pose(const PasswordQuestions::Question& question);
    // The user's answer to the open question; the next in line is asked.
    void answered(const std::string& archive, std::optional<std::string> password);
    void tellOthersWaiting();
    // Whether the pass's first archive begins a new batch, and each archive counted in it with the
    // label's last word on the batch.
    void chooseBatch(const std::string& name, bool& batchChosen);
    void countInBatch(const std::string& name, const Outcome& outcome);
    // The user declined the archive's question: it no longer waits for a password.
    void countDeclined(const std::string& name);
    // A pass that counted archives has ended: how their batch stands.
    void showPassEnded();
    // Watching folder has ended: its tool folder goes once no pass runs on it (endPass), unless
    // a start on it comes first.
    void removeToolFolderLater(const std::string& folder);
    void removePendingToolFolder();
    // Shows the share of the archive the archiver has read, once it has taken a second.
    std::function<void(std::uint64_t)> progressShower(const std::string& name, std::uint64_t totalBytes);
    // A row for the record, of the archive name in the running pass's folder.
    void record(const std::string& name, bool extracted, FailureReason reason, std::string filedAs);
    void addToRecord(const ExtractionRecord& row);
    Outcome failure(const std::string& name, FailureReason reason, std::string filedAs, Next next = Next::goOn,
                    bool awaitsPassword = false);
    // The installed archiver, checked and opened for running; installed again when it is missing or
    // is not the bundle's. Not valid when it cannot be.
    common::UniqueFd checkedArchiver(const std::string& folder);
    // The free space above the reserve in folder's file system; nothing when it cannot be told.
    std::optional<std::uint64_t> roomToExtract(const std::string& folder) const;

    const std::shared_ptr<SessionEvents> events;
    const std::shared_ptr<PasswordAccess> passwords;  // may be null
    PasswordWaits passwordWaits;
    PasswordQuestions questions;
    const ByteBlock bundle;
    const Timing timing;
    // The archiver's own bytes, what the installed file must hold before it runs.
    const std::string archiverBytes;

    std::mutex folderMutex;
    std::string folder;

    const std::shared_ptr<RecordStore> results;

    // The batch the label speaks of; a start begins a new one.
    std::mutex batchMutex;
    BatchTally batch;
    int batchNumber = 0;  // counts the batches begun, so a front end tells one from the next

    std::atomic<bool> watching{false};
    // "解压到同名文件夹", read as each archive's run is set up.
    std::atomic<bool> intoOwnFolder{false};
    // The watched folder's lock, from its start until its watching ends and its tool folder goes,
    // and the folder whose tool folder goes once the pass running on it ends.
    std::mutex toolFolderMutex;
    FileLock folderLock;
    std::string lockedFolder;
    std::string toolFolderToRemove;
    std::atomic<bool> closing{false};
    std::stop_source stopSource;
    std::shared_timed_mutex eventsGate;

    std::mutex passMutex;
    std::condition_variable passEnded;
    bool passRunning = false;

    // Only the running pass touches these.
    std::string passFolder;  // the folder the pass looks at, for its records
    QuietFolderMemory quietMemory;
    NestingMemory nesting;
    FiledArchives filed;
    // Archives cut short while their download goes on (unfinished_downloads.h), each said once.
    std::set<std::string> waitingDownloads;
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

std::string AutoExtractSession::State::watchedFolder()
{
    std::lock_guard lock(folderMutex);
    return closing ? std::string() : folder;
}

void AutoExtractSession::State::setWatchedFolder(const std::string& chosen)
{
    std::lock_guard lock(folderMutex);
    folder = chosen;
}

void AutoExtractSession::State::showStatus(const SessionStatus& status)
{
    std::shared_lock gate(eventsGate);
    if (!closing)
        events->statusChanged(status);
}

void AutoExtractSession::State::showWatching(bool on, const std::string& folder)
{
    std::shared_lock gate(eventsGate);
    if (!closing)
        events->watchingChanged(on, folder);
}

bool AutoExtractSession::State::tryBeginPass()
{
    std::lock_guard lock(passMutex);
    if (passRunning || closing)
        return false;
    passRunning = true;
    return true;
}

void AutoExtractSession::State::endPass()
{
    removePendingToolFolder();
    std::lock_guard lock(passMutex);
    passRunning = false;
    passEnded.notify_all();
}

bool AutoExtractSession::State::waitUntilNoPass(std::chrono::milliseconds limit)
{
    std::unique_lock lock(passMutex);
    return passEnded.wait_for(lock, limit, [this] { return !passRunning; });
}

void AutoExtractSession::State::stopPassesForGood()
{
    if (closing.exchange(true))
        return;
    stopSource.request_stop();  // the running archiver gets SIGTERM and cleans up after itself
    waitUntilNoPass(timing.closeWaitLimit);
    // An event that was already under way when closing began is let finish, within bounds; after
    // that no worker reaches the front end again.
    if (eventsGate.try_lock_for(std::chrono::milliseconds(500)))
        eventsGate.unlock();
}

void AutoExtractSession::State::rememberUnfiled(const std::string& path, std::vector<std::string> laterVolumes)
{
    if (const std::optional<FileStatus> status = fileStatus(path))
        unfiled.push_back({path, *status, std::move(laterVolumes)});
}

bool AutoExtractSession::State::fileAwayIfAlreadyExtracted(const std::string& folder, const std::string& name)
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
        if (const std::optional<std::string> stored =
                fileIntoStorage(folder, join(folder, storageFolderSuffix), name, it->laterVolumes)) {
            filed.remember(join(folder, storageFolderSuffix) + "/" + *stored);
            unfiled.erase(it);
        }
        return true;
    }
    return false;
}

// The search of one kind of archive, and the archive of that kind to handle next.
struct AutoExtractSession::State::KindSearch {
    FileSearch search;
    std::string name;  // N: the archive to handle next, or ""
    std::vector<std::string> laterVolumes;
};

void AutoExtractSession::State::closeSearches(Searches& kinds)
{
    for (KindSearch& kind : kinds)
        closeFileSearch(kind.search);
}

void AutoExtractSession::State::advance(const std::string& folder, KindSearch& kind, const std::string& pattern,
                                        std::vector<std::string>& leftForLater)
{
    std::string name = findFile(pattern, kind.search);
    while (!name.empty()) {
        if (!passwordWaits.isWaiting(folder + "/" + name) && !fileAwayIfAlreadyExtracted(folder, name)) {
            Candidate candidate = judge(folder, name, timing.settleTime);
            const std::string path = folder + "/" + name;
            if (candidate.verdict == Verdict::downloading) {
                if (waitingDownloads.insert(path).second)
                    showStatus(SessionStatus{SessionStatus::Kind::waitingForDownload, name, {}, {}});
            } else {
                waitingDownloads.erase(path);
            }
            if (candidate.verdict == Verdict::take) {
                kind.laterVolumes = std::move(candidate.laterVolumes);
                break;
            }
            if (candidate.verdict == Verdict::later || candidate.verdict == Verdict::downloading)
                leftForLater.push_back(path);
        }
        name = findFile("", kind.search);
    }
    kind.name = name;
}

bool AutoExtractSession::State::findFirstArchives(const std::string& folder, Searches& kinds, std::stop_token stop)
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

std::optional<std::uint64_t> AutoExtractSession::State::roomToExtract(const std::string& folder) const
{
    const std::optional<DiskSpace> space = diskSpaceOf(folder);
    if (!space)
        return std::nullopt;  // the archiver finds out for itself
    const std::uint64_t reserve = timing.freeSpaceReserve.value_or(common::freeSpaceReserve(space->total));
    return space->available > reserve ? space->available - reserve : 0;
}

common::UniqueFd AutoExtractSession::State::checkedArchiver(const std::string& folder)
{
    const std::string path = join(folder, archiverSuffix);
    if (common::UniqueFd checked = openVerifiedProgram(path, archiverBytes))
        return checked;
    // Removed, damaged or replaced by someone else: what is there is never run.
    if (installArchiver(folder, bundle))
        return {};
    return openVerifiedProgram(path, archiverBytes);
}

void AutoExtractSession::State::record(const std::string& name, bool extracted, FailureReason reason,
                                       std::string filedAs)
{
    addToRecord({std::chrono::system_clock::now(), name, extracted, std::move(reason), std::move(filedAs), passFolder});
}

void AutoExtractSession::State::addToRecord(const ExtractionRecord& added)
{
    results->append(added);
    std::shared_lock gate(eventsGate);
    if (!closing)
        events->recordAppended(added);
}

AutoExtractSession::State::Outcome AutoExtractSession::State::failure(const std::string& name, FailureReason reason,
                                                                      std::string filedAs, Next next,
                                                                      bool awaitsPassword)
{
    record(name, false, reason, std::move(filedAs));
    return Outcome{next, reason, awaitsPassword};
}

WatchedRun AutoExtractSession::State::runArchiver(int archiverFd, const std::string& folder, const std::string& name,
                                                  const std::optional<std::string>& password, std::uint64_t totalBytes,
                                                  std::stop_token stop)
{
    RunWatch watch;
    watch.programFd = archiverFd;
    watch.idleLimit = timing.archiverIdleLimit;
    watch.memoryLimit = timing.archiverMemoryLimit.value_or(archiver_memory::limit());
    watch.progress = progressShower(name, totalBytes);
    watch.keepErrorOutput = true;
    // What the run wrote counts against its family's budget (nesting_memory.h).
    watch.environment.emplace_back(common::writtenTotalsRequest);
    if (password)
        watch.standardInput = *password + "\n";
    const std::optional<std::string> ownFolder = intoOwnFolder ? std::optional(ownFolderName(name)) : std::nullopt;
    return runWatchedProgram(common::archiverCommandLine(join(folder, archiverSuffix), folder + "/" + name, folder,
                                                         password.has_value(), ownFolder),
                             watch, stop);
}

void AutoExtractSession::State::askForPassword(const std::string& folder, const std::string& name, bool afterWrongOne)
{
    const std::string archive = folder + "/" + name;
    passwordWaits.asked(archive);
    const std::optional<PasswordQuestions::Question> now = questions.ask({archive, name, afterWrongOne});
    tellOthersWaiting();
    if (now)
        pose(*now);
}

void AutoExtractSession::State::pose(const PasswordQuestions::Question& question)
{
    std::shared_lock gate(eventsGate);
    if (closing)
        return;
    // The answer may come after the session is gone: it then goes nowhere.
    std::weak_ptr<State> self = weak_from_this();
    // The archive's folder: the question's path is the folder, "/" and the name.
    std::string folder =
        question.path.substr(0, question.path.size() - std::min(question.path.size(), question.name.size() + 1));
    passwords->askForPassword(question.name, question.afterWrongOne,
                              [self, folder = std::move(folder), name = question.name, archive = question.path,
                               userAsked = passwords->asksTheUser()](std::optional<std::string> password) {
                                  const std::shared_ptr<State> state = self.lock();
                                  if (!state)
                                      return;
                                  // A cancelled question is a row of its own: the record is where the user finds out
                                  // why the archive stays, and what to do about it.
                                  if (!password)
                                      state->countDeclined(name);
                                  if (!password && userAsked) {
                                      state->addToRecord({std::chrono::system_clock::now(),
                                                          name,
                                                          false,
                                                          {FailureKind::passwordCancelled},
                                                          "",
                                                          folder,
                                                          RecordKind::passwordCancelled});
                                  }
                                  state->answered(archive, std::move(password));
                              });
}

void AutoExtractSession::State::answered(const std::string& archive, std::optional<std::string> password)
{
    passwordWaits.answer(archive, std::move(password));
    const std::optional<PasswordQuestions::Question> next =
        questions.answered(archive, [this](const std::string& path) { return passwordWaits.isWaiting(path); });
    tellOthersWaiting();
    if (next)
        pose(*next);
}

void AutoExtractSession::State::tellOthersWaiting()
{
    std::shared_lock gate(eventsGate);
    if (!closing)
        passwords->othersWaiting(questions.waitingInLine());
}

void AutoExtractSession::State::chooseBatch(const std::string& name, bool& batchChosen)
{
    std::lock_guard lock(batchMutex);
    // The pass's first archive begins a new batch, unless the batch before still waits for a
    // password (its answer extracts that archive later) or the archive is one of it, retried.
    // Chosen before the archive is handled: a question it brings up is its own batch's.
    if (!batchChosen && !questions.pending() && !batch.contains(name)) {
        batch.clear();
        ++batchNumber;
    }
    batchChosen = true;
}

void AutoExtractSession::State::countInBatch(const std::string& name, const Outcome& outcome)
{
    SessionStatus summary;
    {
        std::lock_guard lock(batchMutex);
        using Counted = BatchTally::Outcome;
        if (!outcome.failed)
            batch.count(name, Counted::extracted);
        else
            batch.count(name, outcome.awaitsPassword ? Counted::waitingForPassword : Counted::failed, *outcome.failed);
        summary = batch.summary();
    }
    showStatus(summary);
}

void AutoExtractSession::State::countDeclined(const std::string& name)
{
    SessionStatus summary;
    {
        std::lock_guard lock(batchMutex);
        if (!batch.contains(name))
            return;
        batch.count(name, BatchTally::Outcome::failed, FailureReason{FailureKind::passwordCancelled});
        summary = batch.summary();
    }
    {
        // A running pass says what it is doing, and the batch when it counts its next archive.
        std::lock_guard lock(passMutex);
        if (passRunning)
            return;
    }
    showStatus(summary);
}

void AutoExtractSession::State::showPassEnded()
{
    PassResult result;
    {
        std::lock_guard lock(batchMutex);
        const SessionStatus summary = batch.summary();
        result = {batchNumber, batch.counts(), summary.archive, summary.reason};
    }
    std::shared_lock gate(eventsGate);
    if (!closing)
        events->passEnded(result);
}

void AutoExtractSession::State::removeToolFolderLater(const std::string& folder)
{
    std::lock_guard lock(toolFolderMutex);
    toolFolderToRemove = folder;
}

void AutoExtractSession::State::removePendingToolFolder()
{
    std::lock_guard lock(toolFolderMutex);
    if (toolFolderToRemove.empty())
        return;
    // Let go first: Windows removes no file that is held open.
    if (lockedFolder == toolFolderToRemove) {
        folderLock = FileLock();
        lockedFolder.clear();
    }
    removeInstalledArchiver(toolFolderToRemove, bundle);
    toolFolderToRemove.clear();
}

std::function<void(std::uint64_t)> AutoExtractSession::State::progressShower(const std::string& name,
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
        showStatus({SessionStatus::Kind::working, name, static_cast<int>(percent), {}});
    };
}

AutoExtractSession::State::Outcome
AutoExtractSession::State::handleArchive(const std::string& folder, const std::string& name,
                                         const std::vector<std::string>& laterVolumes, std::stop_token stop)
{
    const std::string archive = folder + "/" + name;
    createDirectory(join(folder, storageFolderSuffix));
    showStatus({SessionStatus::Kind::working, name, std::nullopt, {}});

    if (filed.isFiled(archive)) {
        // A second name of an archive filed already (a hard link an archive extracted): running it
        // again would extract the same files again, and could go on for ever.
        return failure(name, FailureReason{FailureKind::alreadyFiled}, fileAway(folder, name, laterVolumes));
    }
    NestingMemory::Lineage lineage = nesting.lineageOf(archive);
    if (lineage.depth > NestingMemory::maximumDepth) {
        // An archive out of an archive out of … : filed unextracted, so the chain ends here.
        return failure(name, FailureReason{FailureKind::nestedTooDeep}, fileAway(folder, name, laterVolumes));
    }
    const std::optional<std::uint64_t> room = roomToExtract(folder);
    if (room && *room == 0) {
        // Nothing more is extracted in this pass; the archives wait until there is room.
        return failure(name, FailureReason{FailureKind::noFreeSpace}, "", Next::endPass);
    }
    const common::UniqueFd archiver = checkedArchiver(folder);
    if (!archiver) {
        // Not filed: it is tried again once the archiver can be installed.
        return failure(name, FailureReason{FailureKind::archiverNotInstalled}, "");
    }
    if (const std::optional<FailureKind> spent = budgetSpent(
            nesting.spendRun(lineage, timing.bytesPerDroppedArchive ? timing.bytesPerDroppedArchive : room))) {
        // Its dropped archive and all that came out of it have had their share: filed unextracted.
        return failure(name, FailureReason{*spent}, fileAway(folder, name, laterVolumes));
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
    nesting.countWritten(lineage, common::lastWrittenTotals(run.errorOutput).value_or(common::WrittenTotals{}));
    if (!given && passwords && needsPassword(run)) {
        for (const std::string& remembered : passwords->rememberedPasswords()) {
            if (stop.stop_requested())
                break;
            run = runArchiver(archiver.get(), folder, name, remembered, totalBytes, stop);
            nesting.countWritten(lineage, common::lastWrittenTotals(run.errorOutput).value_or(common::WrittenTotals{}));
            if (!needsPassword(run))
                break;
        }
    }
    const bool extracted = run.started && !run.stoppedIdle && common::extractedCompletely(run.exitStatus);
    // Closing stopped the archiver: the archive stays where it is, untouched, and is handled in
    // full next time. An archiver that had finished is filed as usual.
    if (stop.stop_requested() && !extracted)
        return Outcome{Next::stopped, std::nullopt};
    if (!run.started)
        return failure(name, failureReason(run), "");  // stays, for when the archiver can run
    if (passwords && needsPassword(run)) {
        // Nothing was extracted: the archive stays until the user gives its password.
        // A remembered password that does not fit is no mistake of the user's. Twice a wrong one
        // from the user: an archive whose entries use different passwords says "wrong" to each,
        // so the question would come back for ever.
        if (given && run.exitStatus == common::ExitWrongPassword && passwordWaits.wrongAnswerGiven(archive) >= 2) {
            passwordWaits.stopAsking(archive);
            return failure(name, FailureReason{FailureKind::severalPasswords}, "");
        }
        askForPassword(folder, name, given.has_value());
        return failure(name, FailureReason{given ? FailureKind::wrongPassword : FailureKind::passwordNeeded}, "",
                       Next::goOn, true);
    }
    if (extracted && given)
        passwords->rememberPassword(*given);
    nesting.rememberNew(before, NestingMemory::archivesIn(folder), lineage);
    std::string filedAs = fileAway(folder, name, laterVolumes);
    if (!extracted)
        return failure(name, failureReason(run), std::move(filedAs));
    record(name, true, {}, std::move(filedAs));
    return Outcome{};
}

std::string AutoExtractSession::State::fileAway(const std::string& folder, const std::string& name,
                                                const std::vector<std::string>& laterVolumes)
{
    nesting.forget(folder + "/" + name);
    std::optional<std::string> stored = fileIntoStorage(folder, join(folder, storageFolderSuffix), name, laterVolumes);
    if (stored)
        filed.remember(join(folder, storageFolderSuffix) + "/" + *stored);
    else
        rememberUnfiled(folder + "/" + name, laterVolumes);
    return stored.value_or("");
}

void AutoExtractSession::State::runPass(std::stop_token stop)
{
    const std::string folder = watchedFolder();
    if (folder.empty())
        return;
    passFolder = folder;
    Searches kinds;
    bool counted = false;
    if (findFirstArchives(folder, kinds, stop)) {
        // Archives found still being written from here on are met again by the next pass.
        std::vector<std::string> leftForLater;
        Next next = Next::goOn;
        bool batchChosen = false;
        for (KindSearch& kind : kinds) {
            while (!kind.name.empty() && next == Next::goOn) {
                if (stop.stop_requested())
                    return closeSearches(kinds);
                chooseBatch(kind.name, batchChosen);
                const Outcome outcome = handleArchive(folder, kind.name, kind.laterVolumes, stop);
                next = outcome.next;
                if (next == Next::stopped)
                    return closeSearches(kinds);
                countInBatch(kind.name, outcome);
                counted = true;
                advance(folder, kind, "", leftForLater);
            }
        }
    }
    closeSearches(kinds);
    if (counted)
        showPassEnded();
}

AutoExtractSession::AutoExtractSession(std::shared_ptr<SessionEvents> events, std::shared_ptr<PasswordAccess> passwords,
                                       ByteBlock bundle, Timing timing, std::shared_ptr<RecordStore> records)
    : state_(std::make_shared<State>(std::move(events), std::move(passwords), bundle, timing, std::move(records)))
{
}

AutoExtractSession::~AutoExtractSession()
{
    state_->stopPassesForGood();
}

StartOutcome AutoExtractSession::start(const std::string& folder, const std::function<bool(int)>& confirmArchives)
{
    using Kind = StartOutcome::Kind;
    if (state_->closing)
        return {Kind::noFolder, folder, {}};
    if (folder.empty())
        return {Kind::noFolder, folder, {}};
    if (folderIsRefused(folder))
        return {Kind::refusedFolder, folder, {}};
    // Said of the folder typed, before anything is made in it.
    const std::optional<FileStatus> status = fileStatus(folder);
    if (!status || !status->isFolder)
        return {Kind::folderMissing, folder, {}};
    if (confirmArchives) {
        const int waiting = archivesWaitingIn(folder);
        if (waiting > archivesStartedWithoutAsking && !confirmArchives(waiting))
            return {Kind::declined, folder, {}};
    }
    std::unique_lock toolFolder(state_->toolFolderMutex);
    // The tool folder of a watching that ended while its last pass ran is still in use here.
    if (state_->toolFolderToRemove == folder)
        state_->toolFolderToRemove.clear();
    // Two sessions on one folder would both take every archive. The lock lives in the tool folder,
    // which the end of the watching removes; a folder that cannot hold it fails below, when installing.
    FileLock lock;
    if (folder != state_->lockedFolder) {
        createDirectory(join(folder, toolFolderSuffix));
        lock = FileLock::take(join(folder, lockFileSuffix));
        if (lock.heldByAnother())
            return {Kind::folderInUse, folder, {}};
    }
    // Without a working archiver every archive would be filed away unextracted: the check stays off.
    if (const std::optional<InstallProblem> problem = installArchiver(folder, state_->bundle)) {
        if (lock.held()) {
            lock = FileLock();
            removeInstalledArchiver(folder, state_->bundle);
        }
        return {Kind::installFailed, folder, *problem};
    }
    if (lock.held()) {
        state_->folderLock = std::move(lock);
        state_->lockedFolder = folder;
    }
    toolFolder.unlock();
    state_->setWatchedFolder(folder);
    // Archives whose question the user declined are asked about again: pressing 开启 is the user
    // coming back to the folder.
    state_->passwordWaits.retryAll();
    state_->watching = true;
    state_->showWatching(true, folder);
    {
        std::lock_guard batch(state_->batchMutex);
        state_->batch.clear();
        ++state_->batchNumber;
    }
    state_->showStatus(SessionStatus{.kind = SessionStatus::Kind::idle, .watching = true});
    return {Kind::started, folder, {}};
}

void AutoExtractSession::stop()
{
    const std::string folder = state_->watchedFolder();
    const bool wasWatching = state_->watching.exchange(false);
    state_->showWatching(false, folder);
    if (!wasWatching || folder.empty())
        return;
    // The tool folder goes as at closing, once no pass runs on it: a running archiver is let
    // finish, and on Windows a running program's file cannot be removed.
    state_->removeToolFolderLater(folder);
    if (state_->tryBeginPass())
        state_->endPass();
    bool batchShown = false;
    {
        std::lock_guard batch(state_->batchMutex);
        batchShown = !state_->batch.empty();
    }
    // A batch's result stays the label's last word; without one the label says the check is off.
    if (!batchShown)
        state_->showStatus(SessionStatus{.kind = SessionStatus::Kind::idle, .watching = false});
}

void AutoExtractSession::close()
{
    const std::string folder = state_->watchedFolder();
    const bool wasWatching = state_->watching.exchange(false);
    state_->stopPassesForGood();
    // Before any start, and after the watching ended, the tool folder is not ours to remove: a
    // window started on the folder since may be using it. What an archive put into a folder of
    // that name is the user's and stays.
    if (wasWatching && !folder.empty())
        state_->removeToolFolderLater(folder);
    state_->removePendingToolFolder();
    std::lock_guard toolFolder(state_->toolFolderMutex);
    state_->folderLock = FileLock();
    state_->lockedFolder.clear();
}

bool AutoExtractSession::retry(const std::string& archiveName)
{
    const std::string folder = state_->watchedFolder();
    // A name at the folder's top level only: the record's names are, and nothing else is retried.
    if (folder.empty() || archiveName.empty() || archiveName.find_first_of("/\\") != std::string::npos)
        return false;
    const std::string path = folder + "/" + archiveName;
    const std::optional<FileStatus> status = fileStatus(path);
    if (!status || !status->isRegular)
        return false;
    state_->passwordWaits.retry(path);
    return true;
}

void AutoExtractSession::passwordsChanged()
{
    state_->passwordWaits.retryAll();
}

void AutoExtractSession::setExtractIntoOwnFolder(bool on)
{
    state_->intoOwnFolder = on;
}

bool AutoExtractSession::extractsIntoOwnFolder() const
{
    return state_->intoOwnFolder;
}

bool AutoExtractSession::isWatching() const
{
    return state_->watching && !state_->closing;
}

void AutoExtractSession::tick()
{
    if (!isWatching() || !state_->tryBeginPass())
        return;  // a running pass goes on; this tick starts nothing
    std::shared_ptr<State> state = state_;
    const bool started = startThread([state] {
        state->runPass(state->stopSource.get_token());
        state->endPass();
    });
    if (!started)
        state_->endPass();
}

void AutoExtractSession::runExtractionPass()
{
    if (!isWatching() || !state_->tryBeginPass())
        return;
    state_->runPass(state_->stopSource.get_token());
    state_->endPass();
}

std::vector<ExtractionRecord> AutoExtractSession::records() const
{
    return state_->results->rows();
}

bool AutoExtractSession::waitUntilNoPass(std::chrono::milliseconds limit)
{
    return state_->waitUntilNoPass(limit);
}

StartOutcome startOrExplain(AutoExtractSession& session, const std::string& boxText, DialogAccess& dialogs)
{
    const StartOutcome outcome = session.start(
        boxText, [&dialogs](int archives) { return dialogs.askYesNo(window_texts::manyArchivesQuestion(archives)); });
    if (outcome.kind != StartOutcome::Kind::started && outcome.kind != StartOutcome::Kind::declined)
        dialogs.showMessage(window_texts::startMessage(outcome));
    return outcome;
}
