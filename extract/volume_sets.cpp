#include "extract/volume_sets.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>

#include "common/byte_order.h"
#include "common/rar_format.h"
#include "platform/file_path.h"
#include "platform/file_status.h"

namespace rar = common::rar;
using common::littleEndian16;
using common::littleEndian32;

namespace {

bool endsWithRar(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return tail == ".rar";
}

bool isFile(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    return status && status->isRegular;
}

struct MainHeaderFlags {
    bool isVolume = false;
    std::optional<bool> isFirst;  // unknown for archives made before RAR 3.0
};

bool readVarInt(const unsigned char*& at, const unsigned char* end, uint64_t& value)
{
    value = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const unsigned char byte = *at++;
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

std::optional<MainHeaderFlags> readMainHeader(const std::string& path)
{
    unsigned char head[64] = {};
    std::ifstream file(fileSystemPath(path), std::ios::binary);
    file.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<size_t>(file.gcount());

    if (got >= 12 && std::equal(rar::rar4Signature.begin(), rar::rar4Signature.end(), head)) {
        // The main header follows the signature: CRC16, type, flags, size.
        const unsigned char* block = head + rar::rar4Signature.size();
        if (block[2] != rar::rar4::mainHeader)
            return std::nullopt;
        const unsigned flags = littleEndian16(block + 3);
        MainHeaderFlags result;
        result.isVolume = (flags & rar::rar4::mainIsVolume) != 0;
        if (flags & rar::rar4::mainIsFirstVolume)
            result.isFirst = true;
        return result;
    }
    if (got >= 13 && std::equal(rar::rar5Signature.begin(), rar::rar5Signature.end(), head)) {
        // CRC32, size, type, header flags, [extra size], [data size], archive flags.
        const unsigned char* at = head + rar::rar5Signature.size() + 4;
        const unsigned char* end = head + got;
        uint64_t size = 0, type = 0, headerFlags = 0, skipped = 0, archiveFlags = 0;
        if (!readVarInt(at, end, size) || !readVarInt(at, end, type) || type != rar::rar5::mainHeader ||
            !readVarInt(at, end, headerFlags))
            return std::nullopt;
        if ((headerFlags & rar::rar5::headerHasExtraArea) && !readVarInt(at, end, skipped))
            return std::nullopt;
        if ((headerFlags & rar::rar5::headerHasDataArea) && !readVarInt(at, end, skipped))
            return std::nullopt;
        if (!readVarInt(at, end, archiveFlags))
            return std::nullopt;
        MainHeaderFlags result;
        result.isVolume = (archiveFlags & rar::rar5::mainIsVolume) != 0;
        result.isFirst = (archiveFlags & rar::rar5::mainHasVolumeNumber) == 0;
        return result;
    }
    return std::nullopt;
}

uint32_t crc32Of(const unsigned char* bytes, size_t length)
{
    return static_cast<uint32_t>(::crc32(0, bytes, static_cast<uInt>(length)));
}

// The "another volume follows" flag of the end-of-archive block near the end of tail, the last
// bytes of a volume (rar may pad a volume with zeros after that block). Nothing when none is found.
std::optional<bool> nextVolumeFollows(const unsigned char* tail, size_t size, bool rar5)
{
    for (size_t p = size; p-- > 0;) {
        if (rar5) {
            // CRC32, size 3, type, header flags, end flags; the CRC covers size to end flags.
            if (p + 8 <= size && tail[p + 4] == 0x03 && tail[p + 5] == rar::rar5::endOfArchive && tail[p + 6] < 0x80 &&
                tail[p + 7] < 0x80 && crc32Of(tail + p + 4, 4) == littleEndian32(tail + p))
                return (tail[p + 7] & rar::rar5::endNextVolume) != 0;
        } else {
            // CRC16, type, flags, size; the CRC (low half of a CRC32) covers type to end.
            if (p + 7 <= size && tail[p + 2] == rar::rar4::endOfArchive) {
                const uint32_t blockSize = littleEndian16(tail + p + 5);
                if (blockSize >= 7 && p + blockSize <= size &&
                    (crc32Of(tail + p + 2, blockSize - 2) & 0xffff) == littleEndian16(tail + p))
                    return (littleEndian16(tail + p + 3) & rar::rar4::endNextVolume) != 0;
            }
        }
    }
    return std::nullopt;
}

// Whether the digits of "x.partN.rar" say volume 1 ("1", "01", "001" …).
bool isVolumeNumberOne(const std::string& digits)
{
    return digits.back() == '1' && digits.find_first_not_of('0') == digits.size() - 1;
}

}  // namespace

bool volumeSaysItIsLast(const std::string& folder, const std::string& lastVolumeName)
{
    std::ifstream file(fileSystemPath(folder + "/" + lastVolumeName), std::ios::binary);
    unsigned char head[8] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    if (file.gcount() < 7)
        return true;
    const bool rar5 = head[6] == rar::rar5Signature[6];
    file.clear();
    file.seekg(0, std::ios::end);
    const auto length = static_cast<long long>(file.tellg());
    unsigned char tail[256] = {};
    const long long tailSize = std::min<long long>(length, sizeof tail);
    file.seekg(length - tailSize);
    file.read(reinterpret_cast<char*>(tail), tailSize);
    if (file.gcount() != tailSize)
        return true;
    const auto follows = nextVolumeFollows(tail, static_cast<size_t>(tailSize), rar5);
    return !follows || !*follows;
}

VolumeRole rarVolumeRole(const std::string& folder, const std::string& name)
{
    if (!endsWithRar(name))
        return VolumeRole::single;
    const auto header = readMainHeader(folder + "/" + name);
    if (!header || !header->isVolume)
        return VolumeRole::single;
    if (header->isFirst)
        return *header->isFirst ? VolumeRole::firstVolume : VolumeRole::laterVolume;
    // Old archives do not mark the first volume; their names do.
    const auto part = rar::splitPartName(name);
    if (!part)
        return VolumeRole::firstVolume;  // "x.rar" beside "x.r00" …
    return isVolumeNumberOne(part->digits) ? VolumeRole::firstVolume : VolumeRole::laterVolume;
}

std::vector<std::string> laterVolumeNames(const std::string& folder, const std::string& firstName)
{
    std::vector<std::string> names;
    for (unsigned step = 1;; ++step) {
        const std::optional<std::string> name = rar::laterVolumeName(firstName, step);
        if (!name || !isFile(folder + "/" + *name))
            return names;
        names.push_back(*name);
    }
}
