#include "extract/quiet_folder_memory.h"

#include <sys/stat.h>

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::chrono::nanoseconds sinceEpoch(const timespec& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

bool wellBefore(const timespec& time, const timespec& moment)
{
    return sinceEpoch(moment) - sinceEpoch(time) >= QuietFolderMemory::trustAfter;
}

}  // namespace

std::optional<FolderStamp> takeFolderStamp(const std::string& folder)
{
    FolderStamp stamp;
    clock_gettime(CLOCK_REALTIME, &stamp.takenAt);
    struct stat status {};
    if (folder.empty() || stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    stamp.folder = folder;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return stamp;
}

bool QuietFolderMemory::unchangedSinceQuietSearch(const FolderStamp& stamp) const
{
    return remembered_ && remembered_->folder == stamp.folder && remembered_->device == stamp.device &&
           remembered_->inode == stamp.inode && sameTime(remembered_->modified, stamp.modified) &&
           sameTime(remembered_->changed, stamp.changed);
}

void QuietFolderMemory::rememberQuietSearch(const FolderStamp& stampBeforeSearch, std::vector<std::string> leftForLater)
{
    forget();
    if (wellBefore(stampBeforeSearch.modified, stampBeforeSearch.takenAt) &&
        wellBefore(stampBeforeSearch.changed, stampBeforeSearch.takenAt)) {
        remembered_ = stampBeforeSearch;
        leftForLater_ = std::move(leftForLater);
    }
}

void QuietFolderMemory::forget()
{
    remembered_.reset();
    leftForLater_.clear();
}
