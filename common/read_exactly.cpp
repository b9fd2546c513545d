#include "common/unique_fd.h"

namespace common {

// On both systems: readAt gives what one read gives (a signal never cuts it short on POSIX).
bool readExactlyAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* next = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const std::int64_t got = readAt(fd, offset, next, size);
        if (got <= 0)
            return false;
        next += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace common
