#pragma once
// How much of a file system extraction leaves free: nothing is written once free space would fall
// below this reserve, so a hostile or simply too large archive never fills the disk.

#include <algorithm>
#include <cstdint>

namespace common {

inline constexpr std::uint64_t minimumFreeSpaceReserve = 256ull << 20;  // 256 MiB

// The larger of 256 MiB and 1% of the file system.
inline std::uint64_t freeSpaceReserve(std::uint64_t fileSystemBytes)
{
    return std::max(minimumFreeSpaceReserve, fileSystemBytes / 100);
}

}  // namespace common
