#include "archiver/rar4_links.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "common/byte_order.h"
#include "common/rar_format.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

namespace rar4 = common::rar::rar4;
using common::littleEndian16;
using common::littleEndian32;

constexpr std::uint64_t signatureSearchLimit = 1u << 20;  // self-extracting stubs come first
constexpr std::uint64_t linkTargetLimit = 4096;
constexpr std::uint32_t unixTypeMask = 0170000;
constexpr std::uint32_t unixTypeLink = 0120000;

class Volume {
public:
    explicit Volume(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

    bool isOpen() const { return fd_.valid(); }

    // Reads exactly length bytes at offset.
    bool read(std::uint64_t offset, void* buffer, std::size_t length) const
    {
        return common::readExactlyAt(fd_.get(), offset, buffer, length);
    }

    // Offset just past the RAR 1.5-4 signature, if there is one near the start.
    std::optional<std::uint64_t> afterSignature() const
    {
        std::vector<unsigned char> chunk(64 * 1024 + common::rar::rar4Signature.size());
        for (std::uint64_t start = 0; start < signatureSearchLimit; start += 64 * 1024) {
            const ssize_t got = ::pread(fd_.get(), chunk.data(), chunk.size(), static_cast<off_t>(start));
            if (got < static_cast<ssize_t>(common::rar::rar4Signature.size()))
                return std::nullopt;
            const auto end = chunk.begin() + got;
            const auto found =
                std::search(chunk.begin(), end, common::rar::rar4Signature.begin(), common::rar::rar4Signature.end());
            if (found != end)
                return start + static_cast<std::uint64_t>(found - chunk.begin()) + common::rar::rar4Signature.size();
        }
        return std::nullopt;
    }

private:
    common::UniqueFd fd_;
};

}  // namespace

std::optional<std::string> readRar4LinkTarget(const std::string& volumePath, std::uint32_t targetCrc,
                                              std::uint64_t targetSize)
{
    if (targetSize == 0 || targetSize > linkTargetLimit)
        return std::nullopt;
    Volume volume(volumePath);
    if (!volume.isOpen())
        return std::nullopt;
    const auto first = volume.afterSignature();
    if (!first)
        return std::nullopt;

    std::array<unsigned char, 40> head{};
    // Every block is at least 7 bytes long and a size that would carry the position past 2^64 ends
    // the walk, so the position only grows and the walk ends.
    for (std::uint64_t pos = *first;;) {
        if (!volume.read(pos, head.data(), 7))
            return std::nullopt;
        const unsigned type = head[2];
        const unsigned flags = littleEndian16(&head[3]);
        const std::uint32_t headSize = littleEndian16(&head[5]);
        if (headSize < 7)
            return std::nullopt;
        if (type == rar4::endOfArchive)
            return std::nullopt;
        if (type == rar4::mainHeader && (flags & rar4::mainEncryptedHeaders) != 0)
            return std::nullopt;

        std::uint64_t dataSize = 0;
        if (type == rar4::fileHeader) {
            if (headSize < 32 || !volume.read(pos, head.data(), std::min<std::size_t>(headSize, head.size()))) {
                return std::nullopt;
            }
            dataSize = littleEndian32(&head[7]);
            if ((flags & rar4::fileLarge) != 0) {
                if (headSize < 40)
                    return std::nullopt;
                dataSize |= static_cast<std::uint64_t>(littleEndian32(&head[32])) << 32;
            }
            const unsigned host = head[15];
            const std::uint32_t crc = littleEndian32(&head[16]);
            const std::uint32_t attributes = littleEndian32(&head[28]);
            const bool isLink = host == rar4::hostUnix && (attributes & unixTypeMask) == unixTypeLink;
            if (isLink && (flags & rar4::fileEncrypted) == 0 && crc == targetCrc && dataSize == targetSize) {
                std::string target(targetSize, '\0');
                if (volume.read(pos + headSize, target.data(), target.size()) &&
                    crc32(0, reinterpret_cast<const Bytef*>(target.data()), static_cast<uInt>(target.size())) ==
                        targetCrc) {
                    return target;
                }
            }
        } else if ((flags & rar4::longBlock) != 0) {
            if (headSize < 11 || !volume.read(pos + 7, head.data(), 4))
                return std::nullopt;
            dataSize = littleEndian32(head.data());
        }
        if (dataSize > std::numeric_limits<std::uint64_t>::max() - pos - headSize)
            return std::nullopt;
        pos += headSize + dataSize;
    }
}

}  // namespace archiver
