#include "extract/nesting_memory.h"

#include <optional>

#include "extract/folder_layout.h"
#include "platform/file_operations.h"
#include "platform/file_status.h"

namespace {

std::optional<NestingMemory::Identity> identityOf(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    if (!status)
        return std::nullopt;
    return NestingMemory::Identity{status->device, status->fileId};
}

}  // namespace

std::set<NestingMemory::Identity> NestingMemory::archivesIn(const std::string& folder)
{
    std::set<Identity> archives;
    for (std::string_view pattern : folder_layout::archivePatterns) {
        FileSearch search;
        for (std::string name = findFile(folder + std::string(pattern), search); !name.empty();
             name = findFile("", search))
            if (const auto identity = identityOf(folder + "/" + name))
                archives.insert(*identity);
        closeFileSearch(search);
    }
    return archives;
}

int NestingMemory::depthOf(const std::string& path) const
{
    const auto identity = identityOf(path);
    if (!identity)
        return 0;
    const auto found = depths_.find(*identity);
    return found == depths_.end() ? 0 : found->second;
}

void NestingMemory::rememberNew(const std::set<Identity>& before, const std::set<Identity>& after, int parentDepth)
{
    for (const Identity& identity : after)
        if (!before.count(identity))
            depths_[identity] = parentDepth + 1;
}

void NestingMemory::forget(const std::string& path)
{
    if (const auto identity = identityOf(path))
        depths_.erase(*identity);
}
