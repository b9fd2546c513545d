/*
 * Stamps the watched folder with its stat() fields and remembers the stamp of a search that found
 * nothing. It does so only when the folder's times were at least trustAfter old when stamped; a
 * later equal stamp lets the check skip the search.
 */
#include "extract/quiet_folder_memory.h"

#include "platform/file_status.h"

namespace {

bool wellBefore(std::chrono::nanoseconds time, std::chrono::nanoseconds moment)
{
    return moment - time >= QuietFolderMemory::trustAfter;
}

}  // namespace

std::optional<FolderStamp> takeFolderStamp(const std::string& folder)
{
    FolderStamp stamp;
    // takenAt is read before the folder is looked at, so a change landing during the stat gives a
    // time after takenAt, and the search is not trusted.
    stamp.takenAt =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::optional<FileStatus> status = folder.empty() ? std::nullopt : fileStatus(folder);
    if (!status || !status->isFolder)
        return std::nullopt;
    stamp.folder = folder;
    stamp.device = status->device;
    stamp.fileId = status->fileId;
    stamp.modified = status->modified;
    stamp.changed = status->changed;
    return stamp;
}

bool QuietFolderMemory::unchangedSinceQuietSearch(const FolderStamp& stamp) const
{
    return remembered_ && remembered_->folder == stamp.folder && remembered_->device == stamp.device &&
           remembered_->fileId == stamp.fileId && remembered_->modified == stamp.modified &&
           remembered_->changed == stamp.changed;
}

void QuietFolderMemory::rememberQuietSearch(const FolderStamp& stampBeforeSearch, std::vector<std::string> leftForLater)
{
    forget();
    // With trustAfter at 2 s, times of 10.0 s stamped at 11.5 s are only 1.5 s old, so nothing is
    // remembered. The forget() above has already cleared the old memory, so the next check
    // searches in full.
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
