#pragma once
// How much a run may write: the free space of the destination's file system above a reserve that
// is left for the system and the user. A run that would go below the reserve stops instead of
// filling the disk.

#include <cstdint>
#include <optional>

namespace archiver {

// The reserve is common::freeSpaceReserve (the window program keeps the same one), unless a run is
// given one of its own.

// The free space is asked for again after this many bytes were written, even when the last answer
// would still allow more: other programs write to the same disk.
inline constexpr std::uint64_t spaceRecheckInterval = std::uint64_t{64} << 20;

class SpaceBudget {
public:
    // folderFd: a folder of the file system written to (stays open while the budget is used).
    // reserve: nothing to use the default reserve.
    SpaceBudget(int folderFd, std::optional<std::uint64_t> reserve);

    // Whether bytes more can be written without going below the reserve. True when the file
    // system cannot tell its free space.
    bool fits(std::uint64_t bytes);
    // Counts bytes as written.
    void spend(std::uint64_t bytes);
    // Every byte counted as written so far.
    std::uint64_t written() const { return written_; }

    std::uint64_t reserve() const { return reserve_; }
    // What may still be written, as of the last time the file system was asked.
    std::uint64_t left() const { return left_; }

private:
    void refresh();

    int folderFd_;
    bool known_ = false;
    std::optional<std::uint64_t> requestedReserve_;
    std::uint64_t reserve_ = 0;
    std::uint64_t left_ = 0;
    std::uint64_t sinceRefresh_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace archiver
