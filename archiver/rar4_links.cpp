/*
 * Finds Unix link targets in RAR 1.5-4 volumes. The first targetOf for a path opens that volume
 * and walks its headers once. For each unencrypted Unix link it records where the stored target
 * begins, keyed by CRC-32 and size. Later questions on the same path only look up and read. A
 * candidate counts only when the bytes read there hash to the CRC asked for.
 */
#include "archiver/rar4_links.h"

#include <zlib.h>

#include "archiver/rar4_blocks.h"
#include "common/rar_format.h"

namespace archiver {

namespace {

namespace rar4 = common::rar::rar4;

// Targets longer than 4096 bytes are neither indexed nor asked for.
constexpr std::uint64_t linkTargetLimit = 4096;
// The file-type bits of a Unix mode, and the value they take for a symbolic link.
constexpr std::uint32_t unixTypeMask = 0170000;
constexpr std::uint32_t unixTypeLink = 0120000;

}  // namespace

Rar4LinkTargets::Rar4LinkTargets() = default;
Rar4LinkTargets::~Rar4LinkTargets() = default;

Rar4LinkTargets::Volume& Rar4LinkTargets::indexed(const std::string& volumePath)
{
    const auto known = volumes_.find(volumePath);
    if (known != volumes_.end())
        return known->second;
    // The entry is created before the walk, so a volume that cannot be opened or walked stays
    // cached with whatever links were found and is not walked again.
    Volume& volume = volumes_[volumePath];
    volume.file = std::make_unique<Rar4Volume>(volumePath);
    ++walks_;
    volume.file->forEachFileHeader([&](const Rar4FileHeader& file) {
        const bool isLink = file.host == rar4::hostUnix && (file.attributes & unixTypeMask) == unixTypeLink;
        if (isLink && (file.flags & rar4::fileEncrypted) == 0 && file.dataSize > 0 && file.dataSize <= linkTargetLimit)
            volume.links.emplace(std::make_pair(file.dataCrc, file.dataSize), file.position + file.headSize);
        return true;
    });
    return volume;
}

std::optional<std::string> Rar4LinkTargets::targetOf(const std::string& volumePath, std::uint32_t targetCrc,
                                                     std::uint64_t targetSize)
{
    // Zero and oversized sizes are refused before any walk, so they never add to walks_.
    if (targetSize == 0 || targetSize > linkTargetLimit)
        return std::nullopt;
    Volume& volume = indexed(volumePath);
    const auto [first, last] = volume.links.equal_range({targetCrc, targetSize});
    for (auto link = first; link != last; ++link) {
        // Every candidate with the same CRC and size is tried in turn; a failed read or a CRC
        // mismatch moves on to the next.
        std::string target(targetSize, '\0');
        if (volume.file->read(link->second, target.data(), target.size()) &&
            crc32(0, reinterpret_cast<const Bytef*>(target.data()), static_cast<uInt>(target.size())) == targetCrc)
            return target;
    }
    return std::nullopt;
}

std::optional<std::string> readRar4LinkTarget(const std::string& volumePath, std::uint32_t targetCrc,
                                              std::uint64_t targetSize)
{
    // A fresh cache, so each call walks the volume once.
    Rar4LinkTargets targets;
    return targets.targetOf(volumePath, targetCrc, targetSize);
}

}  // namespace archiver
