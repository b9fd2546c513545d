#include "archiver/free_space.h"

#include <algorithm>

#include "archiver/file_system.h"
#include "common/free_space.h"

namespace archiver {

SpaceBudget::SpaceBudget(int folderFd, std::optional<std::uint64_t> reserve)
    : folderFd_(folderFd), requestedReserve_(reserve)
{
    refresh();
}

void SpaceBudget::refresh()
{
    sinceRefresh_ = 0;
    std::uint64_t size = 0;
    std::uint64_t available = 0;
    if (!fileSystemSpace(folderFd_, size, available)) {
        known_ = false;
        return;
    }
    known_ = true;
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
    written_ += bytes;
}

}  // namespace archiver
