/*
 * Writes and reads that retry whenever a signal interrupts the call, and write loops that keep
 * going after short writes until every byte is out. writeAll advances the descriptor's own
 * position, while writeAllAt and readAt name an offset each time.
 */
#include "common/unique_fd.h"

#include <cerrno>

namespace common {

bool writeAll(int fd, const void* data, std::size_t size)
{
    auto* next = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;  // no progress: treat like a full disk rather than spin
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size)
{
    auto* next = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, next, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;  // no progress: treat like a full disk rather than spin
        next += written;
        // The offset moves with the data, so after a short write the next pwrite resumes right
        // where the last one stopped.
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::int64_t readAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    for (;;) {
        // One pread only: the count may be short, 0 means end of file, and -1 comes back for any
        // error but EINTR.
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

}  // namespace common
