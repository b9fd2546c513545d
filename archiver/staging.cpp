#include "archiver/staging.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "archiver/file_tree.h"

namespace archiver {

namespace {

const std::string stagingPrefix = ".autoextract-staging-";

// A folder is locked within microseconds of being made; one this old and unlocked has no owner.
constexpr time_t unlockedOwnerlessAfterSeconds = 60;

bool lockedByItsOwner(int destinationFd, const std::string& name)
{
    // Closing the descriptor releases the lock if this call took it.
    const common::UniqueFd fd(::openat(destinationFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

common::UniqueFd holdStagingFolder(int destinationFd, const std::string& stagingName)
{
    common::UniqueFd fd(::openat(destinationFd, stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return common::UniqueFd();
    return fd;
}

std::string stagingFolderName(pid_t owner)
{
    return stagingPrefix + std::to_string(owner);
}

void removeStaleStagingFolders(int destinationFd)
{
    for (const auto& name : listFolder(destinationFd).value_or(std::vector<std::string>{})) {
        if (name.compare(0, stagingPrefix.size(), stagingPrefix) != 0)
            continue;
        const std::string number = name.substr(stagingPrefix.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long owner = std::strtol(number.c_str(), nullptr, 10);
        struct stat status;
        if (!statAt(destinationFd, name, status) || !S_ISDIR(status.st_mode))
            continue;
        // Our own pid can only be left over from an earlier process that had it.
        const bool ownerAlive =
            owner > 0 && owner != ::getpid() && (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM);
        // A live process with that number may be another program that got the number later.
        const bool ownerless = !ownerAlive || (std::time(nullptr) - status.st_mtime > unlockedOwnerlessAfterSeconds &&
                                               !lockedByItsOwner(destinationFd, name));
        if (ownerless)
            removeTreeAt(destinationFd, name);
    }
}

}  // namespace archiver
