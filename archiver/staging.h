#pragma once
// The hidden staging folder inside the destination: entries are written there and moved into
// place once complete, so that no half-written file is ever visible in the destination.

#include <sys/types.h>

#include <string>

#include "common/unique_fd.h"

namespace archiver {

// ".autoextract-staging-<pid>": the run that owns it is found from its name.
std::string stagingFolderName(pid_t owner);

// Removes the staging folders that runs which are no longer alive left in the destination
// (a run that was killed outright cannot clean up after itself).
void removeStaleStagingFolders(int destinationFd);

// Marks the staging folder as in use for as long as the returned descriptor stays open (a lock
// on the folder, so that a run whose number the system has given to another process is still
// told apart from a live one). Not valid when it cannot be locked.
common::UniqueFd holdStagingFolder(int destinationFd, const std::string& stagingName);

}  // namespace archiver
