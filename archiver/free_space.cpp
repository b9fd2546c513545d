/*
 * SpaceBudget counts the bytes and entries still allowed above the reserves. The counts come from
 * fileSystemSpace when the budget is made, and again whenever a request would not fit or a recheck
 * interval has passed. Between refreshes, spending only lowers the counts. Each public member
 * takes mutex_ and hands over to a Locked helper, so spendIfFits checks and spends under one lock.
 * While the file system cannot tell its space, known_ stays false and every fit check answers yes.
 */
#include "archiver/free_space.h"

#include <algorithm>

#include "common/free_space.h"

namespace archiver {

SpaceBudget::SpaceBudget(int folderFd, const SpaceReserves& reserves) : folderFd_(folderFd), requested_(reserves)
{
    refresh();
}

void SpaceBudget::refresh()
{
    bytesSinceRefresh_ = 0;
    entriesSinceRefresh_ = 0;
    const std::optional<FileSystemSpace> space = fileSystemSpace(folderFd_);
    if (!space) {
        known_ = false;
        return;
    }
    known_ = true;
    // A requested reserve wins; otherwise it is derived from the file system's total size.
    reserve_ = requested_.bytes.value_or(common::freeSpaceReserve(space->size));
    // Clamped at zero rather than wrapping: 10 GiB available with a 12 GiB reserve leaves 0.
    left_ = space->available > reserve_ ? space->available - reserve_ : 0;
    // A block size of 0 keeps the previous entryCost_, at first 4096 plus the metadata bytes.
    if (space->blockSize > 0)
        entryCost_ = space->blockSize + metadataBytesPerEntry;
    if (space->entries && space->entriesAvailable) {
        entryReserve_ = requested_.entries.value_or(common::entryReserve(*space->entries));
        // Clamped at zero the same way. Both optionals are reset below, so entriesLeft_ is empty
        // exactly when the file system reports no fixed entry count.
        entriesLeft_ = *space->entriesAvailable > *entryReserve_ ? *space->entriesAvailable - *entryReserve_ : 0;
    } else {
        entryReserve_.reset();
        entriesLeft_.reset();
    }
}

bool SpaceBudget::needsRefresh() const
{
    return bytesSinceRefresh_ >= spaceRecheckInterval || entriesSinceRefresh_ >= entryRecheckInterval;
}

bool SpaceBudget::fitsLocked(std::uint64_t bytes)
{
    // The file system is asked again only when the answer would be no or an interval has passed,
    // so a refusal always rests on a fresh answer.
    if (bytes > left_ || needsRefresh())
        refresh();
    return !known_ || bytes <= left_;
}

void SpaceBudget::spendLocked(std::uint64_t bytes)
{
    // min keeps left_ at zero when more is spent than was left.
    left_ -= std::min(bytes, left_);
    bytesSinceRefresh_ += bytes;
    written_ += bytes;
}

bool SpaceBudget::fits(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    return fitsLocked(bytes);
}

void SpaceBudget::spend(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    spendLocked(bytes);
}

bool SpaceBudget::spendIfFits(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    if (!fitsLocked(bytes))
        return false;
    spendLocked(bytes);
    return true;
}

bool SpaceBudget::fitsEntry()
{
    std::lock_guard lock(mutex_);
    const auto entriesFit = [this] { return !entriesLeft_ || *entriesLeft_ > 0; };
    // Same rule as fitsLocked, applied to an entry's byte cost and to one inode.
    if (entryCost_ > left_ || !entriesFit() || needsRefresh())
        refresh();
    return !known_ || (entryCost_ <= left_ && entriesFit());
}

void SpaceBudget::spendEntry()
{
    std::lock_guard lock(mutex_);
    // Room the entry takes, not data written: written() counts the data alone.
    left_ -= std::min(entryCost_, left_);
    bytesSinceRefresh_ += entryCost_;
    if (entriesLeft_ && *entriesLeft_ > 0)
        --*entriesLeft_;
    ++entriesSinceRefresh_;
}

}  // namespace archiver
