#pragma once
// The hidden staging folder inside the destination: entries are written there and moved into
// place once complete, so that no half-written file is ever visible in the destination.

#include <sys/types.h>

#include <string>

#include "common/unique_fd.h"

namespace archiver {

// ".autoextract-staging-<pid>".
std::string stagingFolderName(pid_t owner);
// Whether name has that form (which alone never makes a folder a run's: see below).
bool hasStagingFolderName(const std::string& name);

// The mark file a run puts at the top of its staging folder. Its name holds a backslash, which no
// cleaned entry name can: the writer must leave it out of the merge.
const std::string& stagingMarkName();

// Removes the staging folders that runs which are no longer alive left in the destination (a run
// that was killed outright cannot clean up after itself). A folder counts as one only when it
// carries a run's mark and no run holds its lock; the name alone never decides, since the user
// or an archive may make a folder of that name.
void removeStaleStagingFolders(int destinationFd);

// Locks the staging folder for as long as the returned descriptor stays open, then marks it as a
// run's staging folder. Not valid (and the folder left unmarked) when it cannot be locked.
common::UniqueFd holdStagingFolder(int destinationFd, const std::string& stagingName);

// Takes the mark away again, so that what stays in the folder is no longer removed as stale.
void unmarkStagingFolder(int stagingFd);

}  // namespace archiver
