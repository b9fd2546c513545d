/*
 * Walks the blocks of a RAR 1.5-4 volume, starting just after its signature, and reads the fixed
 * fields of each file header. afterSignature finds where the blocks begin. forEachFileHeader then
 * steps from block to block by head size plus data size, hands each file header to the caller, and
 * records in partOfSet_ whether the main header marks a multi-volume set. Every read goes through
 * read, which fails unless the whole range can be read.
 */
#include "archiver/rar4_blocks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "archiver/file_system.h"
#include "common/byte_order.h"
#include "common/rar_format.h"

namespace archiver {

namespace {

namespace rar4 = common::rar::rar4;
using common::littleEndian16;
using common::littleEndian32;

// The signature is looked for only in the first 2^20 bytes; a volume with no match by then has no
// blocks to walk.
constexpr std::uint64_t signatureSearchLimit = 1u << 20;  // self-extracting stubs come first
constexpr std::size_t searchChunk = 64 * 1024;
constexpr std::uint32_t fileHeaderFixedSize = 32;  // up to the name
constexpr std::uint32_t largeSizesLength = 8;      // high halves of the packed and unpacked sizes

}  // namespace

Rar4Volume::Rar4Volume(const std::string& path) : fd_(openArchiveFile(path)) {}

bool Rar4Volume::read(std::uint64_t offset, void* buffer, std::size_t length) const
{
    return common::readExactlyAt(fd_.get(), offset, buffer, length);
}

std::optional<std::uint64_t> Rar4Volume::afterSignature() const
{
    // The first "Rar!\x1a\x07" decides: a RAR 5 archive (next byte 1) may carry a RAR 4 one inside.
    const auto& signature = common::rar::rar4Signature;
    const auto commonPrefix = signature.end() - 1;
    // Each read takes signature.size() more bytes than the step between reads, so a signature that
    // straddles two steps still lies whole inside one chunk.
    std::vector<unsigned char> chunk(searchChunk + signature.size());
    for (std::uint64_t start = 0; start < signatureSearchLimit; start += searchChunk) {
        const std::int64_t got = common::readAt(fd_.get(), start, chunk.data(), chunk.size());
        // A read shorter than the signature means the file ended before any match.
        if (got < static_cast<std::int64_t>(signature.size()))
            return std::nullopt;
        const auto end = chunk.begin() + got;
        // Only the prefix is searched for, and only where the byte after it was also read, so the
        // check on the next line never reads past the bytes that arrived.
        const auto found = std::search(chunk.begin(), end - 1, signature.begin(), commonPrefix);
        if (found != end - 1) {
            if (found[signature.size() - 1] != signature.back())
                return std::nullopt;
            // The blocks start right after the signature: a match at byte 10 of the chunk read
            // from 65536 gives 65546 + signature.size().
            return start + static_cast<std::uint64_t>(found - chunk.begin()) + signature.size();
        }
    }
    return std::nullopt;
}

bool Rar4Volume::forEachFileHeader(const std::function<bool(const Rar4FileHeader&)>& onFile) const
{
    if (!isOpen())
        return false;
    const auto first = afterSignature();
    if (!first)
        return false;

    FileStatus status;
    if (!statOf(fd_.get(), status))
        return false;
    const std::uint64_t volumeSize = status.size;

    // One buffer holds the 32 fixed bytes and the 8 of the large sizes; it is reused for every
    // block.
    std::array<unsigned char, fileHeaderFixedSize + largeSizesLength> head{};
    // Every block is at least 7 bytes long and a size that would carry the position past 2^64 ends
    // the walk, so the position only grows and the walk ends.
    for (std::uint64_t pos = *first;;) {
        if (pos == volumeSize)
            return true;  // old archivers write no end block
        // The base header: byte 2 is the type, bytes 3-4 the flags and bytes 5-6 the head size;
        // bytes 0-1 are not looked at.
        if (!read(pos, head.data(), 7))
            return false;
        const unsigned type = head[2];
        const unsigned flags = littleEndian16(&head[3]);
        const std::uint32_t headSize = littleEndian16(&head[5]);
        if (headSize < 7)
            return false;
        if (type == rar4::endOfArchive)
            return true;
        if (type == rar4::mainHeader) {
            // Encrypted headers cannot be read as plain bytes, so the walk gives up.
            if ((flags & rar4::mainEncryptedHeaders) != 0)
                return false;
            partOfSet_ = (flags & rar4::mainIsVolume) != 0;
        }

        std::uint64_t dataSize = 0;
        if (type == rar4::fileHeader) {
            const bool large = (flags & rar4::fileLarge) != 0;
            const std::uint32_t fixedSize = fileHeaderFixedSize + (large ? largeSizesLength : 0);
            // The block is read again from its start with the file header's full fixed size, which
            // the head size must cover.
            if (headSize < fixedSize || !read(pos, head.data(), fixedSize))
                return false;
            Rar4FileHeader file;
            file.position = pos;
            file.headSize = headSize;
            file.flags = flags;
            dataSize = littleEndian32(&head[7]);
            if (large)
                dataSize |= static_cast<std::uint64_t>(littleEndian32(&head[32])) << 32;
            file.dataSize = dataSize;
            file.host = head[15];
            file.dataCrc = littleEndian32(&head[16]);
            file.nameSize = littleEndian16(&head[26]);
            file.attributes = littleEndian32(&head[28]);
            file.namePosition = pos + fixedSize;
            // The name must fit in what the header has left after its fixed part; the earlier
            // check keeps this subtraction from wrapping.
            if (file.nameSize > headSize - fixedSize)
                return false;
            // A callback that returns false ends the walk early, and that still counts as success.
            if (!onFile(file))
                return true;
        } else if ((flags & rar4::longBlock) != 0) {
            // Any other block flagged longBlock has a 32-bit data size right after its 7-byte
            // base, so its head size must reach 11.
            if (headSize < 11 || !read(pos + 7, head.data(), 4))
                return false;
            dataSize = littleEndian32(head.data());
        }
        if (dataSize > std::numeric_limits<std::uint64_t>::max() - pos - headSize)
            return false;
        pos += headSize + dataSize;
    }
}

}  // namespace archiver
