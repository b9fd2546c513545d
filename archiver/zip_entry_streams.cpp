/*
 * Reads an entry's compressed bytes at its own offset, moving on by whatever each read gets until
 * the entry's length is spent.
 */
#include "archiver/zip_entry_streams.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/unique_fd.h"

namespace archiver {

std::ptrdiff_t ZipEntryBytes::read(unsigned char* buffer, std::size_t capacity)
{
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
    // Nothing left, or no room in buffer, reads as the end: 0.
    if (length == 0)
        return 0;
    if (offset_ > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return -1;
    std::int64_t got = 0;
    // An interrupted read is tried again; any other failure gives -1.
    do {
        got = common::readAt(archiveFd_, offset_, buffer, length);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    offset_ += static_cast<std::uint64_t>(got);
    left_ -= static_cast<std::uint64_t>(got);
    return static_cast<std::ptrdiff_t>(got);
}

}  // namespace archiver
