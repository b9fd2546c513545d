#pragma once
// SIGTERM, SIGINT and SIGHUP end a run: the staging folder is removed and the archiver exits 255,
// leaving the destination as it was. A run that cannot go on ends the same way with its own code.

#include <string>

namespace archiver {

// Blocks the three signals and starts a thread that waits for them. Call before any other thread
// exists. message is the stderr line written when a signal arrives.
void watchForInterruption(const std::string& message);

// Tells the watcher which staging folder to remove (dirFd stays open for the whole run).
void setStagingFolderToRemove(int destinationFd, const std::string& stagingName);

// True once a signal has arrived. The extraction checks it between pieces of work and then calls
// stopForInterruption, so the folder is not removed while it is still being written.
bool interruptionRequested();

[[noreturn]] void stopForInterruption();

// Ends a run that cannot go on (the reason was reported already): removes the staging folder and
// exits with exitCode.
[[noreturn]] void stopAndRemoveStaging(int exitCode);

}  // namespace archiver
