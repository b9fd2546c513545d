/*
 * Caches each file's status by name on first asking, so later questions about the same name,
 * failed looks included, reuse the stored result.
 */
#include "extract/status_keeping_folder.h"

const std::optional<FileStatus>& StatusKeepingFolder::status(const std::string& name)
{
    auto found = statuses_.find(name);
    if (found == statuses_.end())
        found = statuses_.emplace(name, fileStatus(folder() + "/" + name)).first;
    return found->second;
}

std::optional<std::uint64_t> StatusKeepingFolder::regularFileSize(const std::string& name)
{
    const std::optional<FileStatus>& found = status(name);
    if (!found || !found->isRegular)
        return std::nullopt;
    return found->size;
}
