#include "common/rar_volume_headers.h"

#include <algorithm>
#include <cstdint>

#include "common/byte_order.h"
#include "common/rar_format.h"

namespace common::rar {

namespace {

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

bool readVarInt(const unsigned char*& at, const unsigned char* end, std::uint64_t& value)
{
    value = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const unsigned char byte = *at++;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// The CRC-32 of RAR's blocks (the one zip and zlib use, reflected polynomial 0xEDB88320). The end
// blocks it covers are a few bytes long, so bit by bit is quick enough, and the common library
// stays free of zlib, whose place on the Windows link line the other libraries decide.
std::uint32_t crc32Of(const unsigned char* bytes, std::size_t length)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

std::optional<MainHeaderFlags> mainHeaderFlags(std::string_view head)
{
    head = head.substr(0, volumeHeadSize);
    const unsigned char* bytes = bytesOf(head);
    const std::size_t got = head.size();
    if (got >= 12 && std::equal(rar4Signature.begin(), rar4Signature.end(), bytes)) {
        // The main header follows the signature: CRC16, type, flags, size.
        const unsigned char* block = bytes + rar4Signature.size();
        if (block[2] != rar4::mainHeader)
            return std::nullopt;
        const unsigned flags = littleEndian16(block + 3);
        MainHeaderFlags result;
        result.isVolume = (flags & rar4::mainIsVolume) != 0;
        if (flags & rar4::mainIsFirstVolume)
            result.isFirst = true;
        return result;
    }
    if (got >= 13 && std::equal(rar5Signature.begin(), rar5Signature.end(), bytes)) {
        // CRC32, size, type, header flags, [extra size], [data size], archive flags.
        const unsigned char* at = bytes + rar5Signature.size() + 4;
        const unsigned char* end = bytes + got;
        std::uint64_t size = 0, type = 0, headerFlags = 0, skipped = 0, archiveFlags = 0;
        if (!readVarInt(at, end, size) || !readVarInt(at, end, type) || type != rar5::mainHeader ||
            !readVarInt(at, end, headerFlags))
            return std::nullopt;
        if ((headerFlags & rar5::headerHasExtraArea) && !readVarInt(at, end, skipped))
            return std::nullopt;
        if ((headerFlags & rar5::headerHasDataArea) && !readVarInt(at, end, skipped))
            return std::nullopt;
        if (!readVarInt(at, end, archiveFlags))
            return std::nullopt;
        MainHeaderFlags result;
        result.isVolume = (archiveFlags & rar5::mainIsVolume) != 0;
        result.isFirst = (archiveFlags & rar5::mainHasVolumeNumber) == 0;
        return result;
    }
    return std::nullopt;
}

bool looksLikeRar5(std::string_view head)
{
    // The seventh signature byte is where the two signatures part.
    return head.size() > 6 && static_cast<unsigned char>(head[6]) == rar5Signature[6];
}

std::optional<bool> nextVolumeFollows(std::string_view tailText, bool rar5)
{
    const unsigned char* tail = bytesOf(tailText);
    const std::size_t size = tailText.size();
    for (std::size_t p = size; p-- > 0;) {
        if (rar5) {
            // CRC32, size 3, type, header flags, end flags; the CRC covers size to end flags.
            if (p + 8 <= size && tail[p + 4] == 0x03 && tail[p + 5] == rar5::endOfArchive && tail[p + 6] < 0x80 &&
                tail[p + 7] < 0x80 && crc32Of(tail + p + 4, 4) == littleEndian32(tail + p))
                return (tail[p + 7] & rar5::endNextVolume) != 0;
        } else {
            // CRC16, type, flags, size; the CRC (low half of a CRC32) covers type to end.
            if (p + 7 <= size && tail[p + 2] == rar4::endOfArchive) {
                const std::uint32_t blockSize = littleEndian16(tail + p + 5);
                if (blockSize >= 7 && p + blockSize <= size &&
                    (crc32Of(tail + p + 2, blockSize - 2) & 0xffff) == littleEndian16(tail + p))
                    return (littleEndian16(tail + p + 3) & rar4::endNextVolume) != 0;
            }
        }
    }
    return std::nullopt;
}

}  // namespace common::rar
