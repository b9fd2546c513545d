/*
 * Feeds libarchive one open file through callbacks that share a heap Source holding the
 * descriptor, a position of its own and the read buffer. readBlock reads at that position and
 * advances it by what it got, while skipBytes and seekTo only move it, so none of them uses or
 * changes the descriptor's file offset. openArchiveDescriptor registers the callbacks and the
 * Source before archive_read_open1, and closeSource frees the Source but leaves the descriptor
 * open.
 */
#include "archiver/libarchive_descriptor.h"

#include <archive.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "archiver/file_system.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

struct Source {
    int fd;
    // May lie past the file's end after a skip or seek; a read there finds nothing.
    std::uint64_t position = 0;
    std::vector<char> block;
};

la_ssize_t readBlock(archive* reader, void* data, const void** bytes)
{
    Source& source = *static_cast<Source*>(data);
    for (;;) {
        const std::int64_t got = common::readAt(source.fd, source.position, source.block.data(), source.block.size());
        // An interrupted read is retried at the same position, which has not moved.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            archive_set_error(reader, errno, "Error reading the archive");
            return -1;
        }
        // A read of 0 bytes is returned as 0, which libarchive takes as the end of the data.
        source.position += static_cast<std::uint64_t>(got);
        *bytes = source.block.data();
        return static_cast<la_ssize_t>(got);
    }
}

la_int64_t skipBytes(archive*, void* data, la_int64_t request)
{
    Source& source = *static_cast<Source*>(data);
    if (request <= 0)
        return 0;
    // Past the end is allowed, as for lseek: the next read then finds nothing.
    const std::uint64_t room = std::numeric_limits<std::int64_t>::max() - source.position;
    const std::uint64_t step = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), room);
    source.position += step;
    return static_cast<la_int64_t>(step);
}

la_int64_t seekTo(archive* reader, void* data, la_int64_t offset, int whence)
{
    Source& source = *static_cast<Source*>(data);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<std::int64_t>(source.position);
    } else if (whence == SEEK_END) {
        FileStatus status;
        if (!statOf(source.fd, status)) {
            archive_set_error(reader, errno, "Error seeking in the archive");
            return ARCHIVE_FATAL;
        }
        base = static_cast<std::int64_t>(status.size);
    } else if (whence != SEEK_SET) {
        archive_set_error(reader, EINVAL, "Error seeking in the archive");
        return ARCHIVE_FATAL;
    }
    // Refuses a target below zero or above the int64 maximum: SEEK_CUR from 100 with −150 would
    // give −50.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > std::numeric_limits<std::int64_t>::max() - base)) {
        archive_set_error(reader, EINVAL, "Error seeking in the archive");
        return ARCHIVE_FATAL;
    }
    source.position = static_cast<std::uint64_t>(base + offset);
    return static_cast<la_int64_t>(source.position);
}

int closeSource(archive*, void* data)
{
    // Frees only the Source; the descriptor stays the caller's.
    delete static_cast<Source*>(data);
    return ARCHIVE_OK;
}

}  // namespace

int openArchiveDescriptor(archive* reader, int fd, std::size_t blockSize)
{
    Source* source = new (std::nothrow) Source{fd, 0, {}};
    if (!source) {
        archive_set_error(reader, ENOMEM, "No memory for the archive's reading buffer");
        return ARCHIVE_FATAL;
    }
    source->block.resize(blockSize);
    archive_read_set_read_callback(reader, readBlock);
    archive_read_set_skip_callback(reader, skipBytes);
    archive_read_set_seek_callback(reader, seekTo);
    archive_read_set_close_callback(reader, closeSource);
    archive_read_set_callback_data(reader, source);
    return archive_read_open1(reader);
}

}  // namespace archiver
