/*
 * Maps each filed archive's file identity (device, file id) to the path it was stored at. isFiled
 * accepts a path only while that stored path still has the same identity, and erases stale
 * entries.
 */
#include "extract/filed_archives.h"

#include <optional>

#include "platform/file_status.h"

namespace {

std::optional<NestingMemory::Identity> identityOf(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    // A missing or non-regular file has no identity, so it is neither remembered nor found filed.
    if (!status || !status->isRegular)
        return std::nullopt;
    return NestingMemory::Identity{status->device, status->fileId};
}

}  // namespace

void FiledArchives::remember(const std::string& storedPath)
{
    if (const auto identity = identityOf(storedPath))
        storedPaths_[*identity] = storedPath;
}

bool FiledArchives::isFiled(const std::string& path)
{
    const auto identity = identityOf(path);
    if (!identity)
        return false;
    const auto found = storedPaths_.find(*identity);
    if (found == storedPaths_.end())
        return false;
    // Moved out of storage (or removed, and its identity reused): no longer a filed archive.
    if (identityOf(found->second) != identity) {
        storedPaths_.erase(found);
        return false;
    }
    return true;
}
