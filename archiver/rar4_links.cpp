#include "archiver/rar4_links.h"

#include <zlib.h>

#include "archiver/rar4_blocks.h"
#include "common/rar_format.h"

namespace archiver {

namespace {

namespace rar4 = common::rar::rar4;

constexpr std::uint64_t linkTargetLimit = 4096;
constexpr std::uint32_t unixTypeMask = 0170000;
constexpr std::uint32_t unixTypeLink = 0120000;

}  // namespace

std::optional<std::string> readRar4LinkTarget(const std::string& volumePath, std::uint32_t targetCrc,
                                              std::uint64_t targetSize)
{
    if (targetSize == 0 || targetSize > linkTargetLimit)
        return std::nullopt;
    const Rar4Volume volume(volumePath);
    std::optional<std::string> found;
    volume.forEachFileHeader([&](const Rar4FileHeader& file) {
        const bool isLink = file.host == rar4::hostUnix && (file.attributes & unixTypeMask) == unixTypeLink;
        if (!isLink || (file.flags & rar4::fileEncrypted) != 0 || file.dataCrc != targetCrc ||
            file.dataSize != targetSize) {
            return true;
        }
        std::string target(targetSize, '\0');
        if (volume.read(file.position + file.headSize, target.data(), target.size()) &&
            crc32(0, reinterpret_cast<const Bytef*>(target.data()), static_cast<uInt>(target.size())) == targetCrc) {
            found = std::move(target);
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace archiver
