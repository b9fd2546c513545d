#pragma once
// A stop request ends a run: the staging folder is removed and the archiver exits 255, leaving the
// destination as it was. A run that cannot go on ends the same way with its own code. What counts
// as a stop request is the system's (posix/stop_requests.cpp: SIGTERM, SIGINT and SIGHUP;
// windows/stop_requests.cpp: the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events).

#include <string>

#include "common/unique_fd.h"

namespace archiver {

// Starts watching for stop requests. Call before any other thread exists. message is the stderr
// line written when one arrives; the cause line (common/archiver_contract.h) follows it.
void watchForInterruption(const std::string& message);

// The system's part (posix/stop_requests.cpp, windows/stop_requests.cpp): starts what waits for stop
// requests and calls stopRequested, on a thread of its own, when one arrives.
void startWatchingForStopRequests();
// Sets the flag, gives the extraction a moment to stop by itself, then removes the staging
// folder and exits 255. Never returns.
[[noreturn]] void stopRequested();

// Tells the watcher which staging folder to remove (dirFd stays open for the whole run).
void setStagingFolderToRemove(int destinationFd, const std::string& stagingName);
// Keeps the staging folder's lock (staging.h) until the folder is removed: it is let go first,
// since on Windows the lock is a file in the folder held open, which keeps the folder from going.
void keepStagingLock(common::UniqueFd lock);
void releaseStagingLock();

// True once a stop request has arrived. The extraction checks it between pieces of work and then calls
// stopForInterruption, so the folder is not removed while it is still being written.
bool interruptionRequested();

[[noreturn]] void stopForInterruption();

// Ends a run that cannot go on (the reason was reported already): removes the staging folder,
// writes the run's closing lines (ProblemLog::closingLines) and exits with exitCode.
[[noreturn]] void stopAndRemoveStaging(int exitCode, const std::string& closingLines);

// From now on an allocation that fails, on any thread and inside the libraries written in C++
// (the unrar library's), ends the run at once: message goes to stderr, the staging folder is
// removed and the archiver exits ExitOutOfMemory. Nothing is unwound past half-done work, and the
// window program's memory ceiling (extract/archiver_memory.h) ends as a clean failure, not as a
// crash. The C libraries' failed allocations come back as ENOMEM and take the reader's path there.
void watchForOutOfMemory(const std::string& message);
// Ends the run as a failed allocation does (after watchForOutOfMemory): for what runs out without
// an allocation, such as a thread that cannot be started.
[[noreturn]] void stopForLackOfMemory();

}  // namespace archiver
