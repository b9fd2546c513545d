#pragma once
// How much a run may write: the free space of the destination's file system above a reserve that
// is left for the system and the user, and, where the file system has a fixed number of files
// (inodes), the files it may still make above a reserve of those. A run that would go below either
// reserve stops instead of filling the disk.

#include <cstdint>
#include <mutex>
#include <optional>

#include "archiver/file_system.h"

namespace archiver {

// The reserves are common::freeSpaceReserve (which the window program checks too) and
// common::entryReserve, unless a run is given its own.
struct SpaceReserves {
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint64_t> entries;
};

// What each file, folder or link costs beyond its data: the rest of its last block (a one-byte
// file takes a whole block) and its directory entry and metadata. An upper bound: a million
// one-byte files must never get past the reserve because each was counted as one byte.
inline constexpr std::uint64_t metadataBytesPerEntry = 512;

// The file system is asked again after this many bytes or entries were counted, even when the last
// answer would still allow more: other programs write to the same disk.
inline constexpr std::uint64_t spaceRecheckInterval = std::uint64_t{64} << 20;
inline constexpr std::uint64_t entryRecheckInterval = 1024;

// Threads that decode files side by side (zip_decoding_pool.h) count their bytes into one budget:
// every member takes the budget's lock.
class SpaceBudget {
public:
    // folderFd: a folder of the file system written to (stays open while the budget is used).
    SpaceBudget(int folderFd, const SpaceReserves& reserves);

    // Whether bytes more of a file's data can be written without going below the reserve. True
    // when the file system cannot tell its free space.
    bool fits(std::uint64_t bytes);
    // Counts bytes of data as written.
    void spend(std::uint64_t bytes);
    // fits and spend in one step, so that two threads cannot both take the last room.
    bool spendIfFits(std::uint64_t bytes);
    // Every byte counted as written so far.
    std::uint64_t written() const
    {
        std::lock_guard lock(mutex_);
        return written_;
    }

    // Whether one more file, folder or link can be made (its cost in bytes and one inode).
    bool fitsEntry();
    // Counts one file, folder or link as made.
    void spendEntry();

    std::uint64_t reserve() const
    {
        std::lock_guard lock(mutex_);
        return reserve_;
    }
    // What may still be written, as of the last time the file system was asked.
    std::uint64_t left() const
    {
        std::lock_guard lock(mutex_);
        return left_;
    }
    // What one entry costs in bytes on this file system.
    std::uint64_t entryCost() const
    {
        std::lock_guard lock(mutex_);
        return entryCost_;
    }
    // The entries kept free, and those that may still be made; nothing when the file system has no
    // fixed number of them.
    std::optional<std::uint64_t> entryReserve() const
    {
        std::lock_guard lock(mutex_);
        return entryReserve_;
    }
    std::optional<std::uint64_t> entriesLeft() const
    {
        std::lock_guard lock(mutex_);
        return entriesLeft_;
    }

private:
    void refresh();
    bool needsRefresh() const;
    bool fitsLocked(std::uint64_t bytes);
    void spendLocked(std::uint64_t bytes);

    mutable std::mutex mutex_;

    int folderFd_;
    bool known_ = false;
    SpaceReserves requested_;
    std::uint64_t reserve_ = 0;
    std::uint64_t left_ = 0;
    std::uint64_t entryCost_ = 4096 + metadataBytesPerEntry;
    std::optional<std::uint64_t> entryReserve_;
    std::optional<std::uint64_t> entriesLeft_;
    std::uint64_t bytesSinceRefresh_ = 0;
    std::uint64_t entriesSinceRefresh_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace archiver
