#include "archiver/interruption.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "archiver/problem_log.h"
#include "archiver/file_tree.h"

namespace archiver {

namespace {

std::atomic<bool> requested{false};
std::mutex cleanupMutex;  // held by whoever removes the staging folder, until the process ends
int stagingParentFd = -1;
std::string stagingName;
common::UniqueFd stagingLock;
std::string interruptionMessage;
std::string outOfMemoryMessage;
std::atomic<bool> outOfMemory{false};

[[noreturn]] void removeStagingAndExit(int exitCode, const std::string& line)
{
    cleanupMutex.lock();  // never unlocked: the process ends here
    stagingLock.reset();
    if (stagingParentFd >= 0 && !stagingName.empty()) {
        // The extraction may still create a file while the tree is removed; go over it again.
        for (int attempt = 0; attempt < 5 && !removeTreeAt(stagingParentFd, stagingName); ++attempt) {
        }
    }
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(exitCode);
}

}  // namespace

void watchForInterruption(const std::string& message)
{
    // A stopped run has no cause beyond its exit code.
    interruptionMessage = message + "\n";
    startWatchingForStopRequests();
}

void stopRequested()
{
    requested = true;
    // Give the extraction a moment to stop at its next check; if it is stuck in one long piece
    // of work, remove the folder from here.
    for (int waited = 0; waited < 200; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    removeStagingAndExit(ExitInterrupted, interruptionMessage);
}

void setStagingFolderToRemove(int destinationFd, const std::string& name)
{
    std::lock_guard<std::mutex> lock(cleanupMutex);
    stagingParentFd = destinationFd;
    stagingName = name;
}

void keepStagingLock(common::UniqueFd lock)
{
    std::lock_guard<std::mutex> hold(cleanupMutex);
    stagingLock = std::move(lock);
}

void releaseStagingLock()
{
    std::lock_guard<std::mutex> hold(cleanupMutex);
    stagingLock.reset();
}

bool interruptionRequested()
{
    return requested.load(std::memory_order_relaxed);
}

void stopForInterruption()
{
    removeStagingAndExit(ExitInterrupted, interruptionMessage);
}

void stopAndRemoveStaging(int exitCode, const std::string& closingLines)
{
    removeStagingAndExit(exitCode, closingLines);
}

void watchForOutOfMemory(const std::string& message)
{
    outOfMemoryMessage = message + "\n";
    std::set_new_handler(stopForLackOfMemory);
}

void stopForLackOfMemory()
{
    // Removing the folder allocates a little. Should that fail as well, the run ends without it
    // (the next run in the destination removes the folder, whose lock nobody holds then); a
    // second thread that runs out meanwhile waits for the first one to end the process.
    thread_local bool removing = false;
    if (removing)
        ::_exit(ExitOutOfMemory);
    if (outOfMemory.exchange(true)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    removing = true;
    removeStagingAndExit(ExitOutOfMemory, outOfMemoryMessage);
}

}  // namespace archiver
