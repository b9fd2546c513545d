#include "archiver/staging.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "archiver/file_tree.h"

namespace archiver {

namespace {

const std::string stagingPrefix = ".autoextract-staging-";

}  // namespace

std::string stagingFolderName(pid_t owner) { return stagingPrefix + std::to_string(owner); }

void removeStaleStagingFolders(int destinationFd) {
    for (const auto& name : listFolder(destinationFd)) {
        if (name.compare(0, stagingPrefix.size(), stagingPrefix) != 0) continue;
        const std::string number = name.substr(stagingPrefix.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        const long owner = std::strtol(number.c_str(), nullptr, 10);
        struct stat status;
        if (!statAt(destinationFd, name, status) || !S_ISDIR(status.st_mode)) continue;
        // Our own pid can only be left over from an earlier process that had it.
        const bool ownerAlive = owner > 0 && owner != ::getpid() &&
                                (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM);
        if (!ownerAlive) removeTreeAt(destinationFd, name);
    }
}

}  // namespace archiver
