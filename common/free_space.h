#pragma once
// How much of a file system extraction leaves free: nothing is written once free space would fall
// below this reserve, so a hostile or simply too large archive never fills the disk. File systems
// with a fixed number of files (inodes) keep a reserve of those too: a disk with bytes to spare
// but no inode left is as full to the programs that use it.

#include <algorithm>
#include <cstdint>

namespace common {

inline constexpr std::uint64_t minimumFreeSpaceReserve = 256ull << 20;  // 256 MiB

// The larger of 256 MiB and 1% of the file system.
inline std::uint64_t freeSpaceReserve(std::uint64_t fileSystemBytes)
{
    return std::max(minimumFreeSpaceReserve, fileSystemBytes / 100);
}

inline constexpr std::uint64_t minimumEntryReserve = 1000;

// The larger of 1,000 and 1% of the file system's inodes.
inline std::uint64_t entryReserve(std::uint64_t fileSystemEntries)
{
    return std::max(minimumEntryReserve, fileSystemEntries / 100);
}

}  // namespace common
