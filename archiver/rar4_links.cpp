#include "archiver/rar4_links.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace archiver {

namespace {

constexpr std::array<unsigned char, 7> kSignature{0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00};
constexpr std::uint64_t kSignatureSearchLimit = 1u << 20;  // self-extracting stubs come first
constexpr std::uint64_t kLinkTargetLimit = 4096;

constexpr unsigned kMainHeader = 0x73;
constexpr unsigned kFileHeader = 0x74;
constexpr unsigned kEndOfArchive = 0x7b;
constexpr unsigned kMainEncryptedHeaders = 0x0080;
constexpr unsigned kFileEncrypted = 0x0004;
constexpr unsigned kFileLarge = 0x0100;
constexpr unsigned kLongBlock = 0x8000;
constexpr unsigned kHostUnix = 3;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeLink = 0120000;

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

class Volume {
public:
    explicit Volume(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Volume() {
        if (fd_ >= 0) ::close(fd_);
    }
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Reads exactly length bytes at offset.
    bool read(std::uint64_t offset, void* buffer, std::size_t length) const {
        auto* out = static_cast<unsigned char*>(buffer);
        while (length > 0) {
            const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // Offset just past the RAR 1.5-4 signature, if there is one near the start.
    std::optional<std::uint64_t> afterSignature() const {
        std::vector<unsigned char> chunk(64 * 1024 + kSignature.size());
        for (std::uint64_t start = 0; start < kSignatureSearchLimit; start += 64 * 1024) {
            const ssize_t got = ::pread(fd_, chunk.data(), chunk.size(), static_cast<off_t>(start));
            if (got < static_cast<ssize_t>(kSignature.size())) return std::nullopt;
            const auto end = chunk.begin() + got;
            const auto found = std::search(chunk.begin(), end, kSignature.begin(), kSignature.end());
            if (found != end) return start + static_cast<std::uint64_t>(found - chunk.begin()) + kSignature.size();
        }
        return std::nullopt;
    }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> readRar4LinkTarget(const std::string& volumePath, std::uint32_t targetCrc,
                                              std::uint64_t targetSize) {
    if (targetSize == 0 || targetSize > kLinkTargetLimit) return std::nullopt;
    Volume volume(volumePath);
    if (!volume.isOpen()) return std::nullopt;
    const auto first = volume.afterSignature();
    if (!first) return std::nullopt;

    std::array<unsigned char, 40> head{};
    // Every block is at least 7 bytes long, so the walk ends.
    for (std::uint64_t pos = *first;;) {
        if (!volume.read(pos, head.data(), 7)) return std::nullopt;
        const unsigned type = head[2];
        const unsigned flags = le16(&head[3]);
        const std::uint32_t headSize = le16(&head[5]);
        if (headSize < 7) return std::nullopt;
        if (type == kEndOfArchive) return std::nullopt;
        if (type == kMainHeader && (flags & kMainEncryptedHeaders) != 0) return std::nullopt;

        std::uint64_t dataSize = 0;
        if (type == kFileHeader) {
            if (headSize < 32 || !volume.read(pos, head.data(), std::min<std::size_t>(headSize, head.size()))) {
                return std::nullopt;
            }
            dataSize = le32(&head[7]);
            if ((flags & kFileLarge) != 0) {
                if (headSize < 40) return std::nullopt;
                dataSize |= static_cast<std::uint64_t>(le32(&head[32])) << 32;
            }
            const unsigned host = head[15];
            const std::uint32_t crc = le32(&head[16]);
            const std::uint32_t attributes = le32(&head[28]);
            const bool isLink = host == kHostUnix && (attributes & kTypeMask) == kTypeLink;
            if (isLink && (flags & kFileEncrypted) == 0 && crc == targetCrc && dataSize == targetSize) {
                std::string target(targetSize, '\0');
                if (volume.read(pos + headSize, target.data(), target.size()) &&
                    crc32(0, reinterpret_cast<const Bytef*>(target.data()), static_cast<uInt>(target.size())) ==
                        targetCrc) {
                    return target;
                }
            }
        } else if ((flags & kLongBlock) != 0) {
            if (headSize < 11 || !volume.read(pos + 7, head.data(), 4)) return std::nullopt;
            dataSize = le32(head.data());
        }
        pos += headSize + dataSize;
    }
}

}  // namespace archiver
