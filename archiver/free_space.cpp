#include "archiver/free_space.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "common/free_space.h"

namespace archiver {

SpaceBudget::SpaceBudget(int folderFd, std::optional<std::uint64_t> reserve)
    : folderFd_(folderFd), requestedReserve_(reserve)
{
    refresh();
}

void SpaceBudget::refresh()
{
    struct statvfs status;
    sinceRefresh_ = 0;
    if (::fstatvfs(folderFd_, &status) != 0 || status.f_frsize == 0) {
        known_ = false;
        return;
    }
    known_ = true;
    const std::uint64_t size = static_cast<std::uint64_t>(status.f_blocks) * status.f_frsize;
    // What an unprivileged writer may use: root's own reserved blocks are not counted as free.
    const std::uint64_t available = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    reserve_ = requestedReserve_.value_or(common::freeSpaceReserve(size));
    left_ = available > reserve_ ? available - reserve_ : 0;
}

bool SpaceBudget::fits(std::uint64_t bytes)
{
    if (bytes > left_ || sinceRefresh_ >= spaceRecheckInterval)
        refresh();
    return !known_ || bytes <= left_;
}

void SpaceBudget::spend(std::uint64_t bytes)
{
    left_ -= std::min(bytes, left_);
    sinceRefresh_ += bytes;
}

}  // namespace archiver
