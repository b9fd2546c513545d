#include "volume_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithNoCase(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (lowerAscii(text[text.size() - tail.size() + i]) != tail[i])
            return false;
    return true;
}

bool isFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// "x.part07.rar" → prefix "x.part", digits "07", suffix ".rar".
struct PartName {
    std::string prefix;
    std::string digits;
    std::string suffix;
};

std::optional<PartName> splitPartName(const std::string& name)
{
    if (!endsWithNoCase(name, ".rar"))
        return std::nullopt;
    const size_t digitsEnd = name.size() - 4;
    size_t digitsBegin = digitsEnd;
    while (digitsBegin > 0 && name[digitsBegin - 1] >= '0' && name[digitsBegin - 1] <= '9')
        --digitsBegin;
    if (digitsBegin == digitsEnd || !endsWithNoCase(name.substr(0, digitsBegin), ".part"))
        return std::nullopt;
    return PartName{name.substr(0, digitsBegin), name.substr(digitsBegin, digitsEnd - digitsBegin),
                    name.substr(digitsEnd)};
}

struct MainHeaderFlags {
    bool isVolume = false;
    std::optional<bool> isFirst;   // unknown for archives made before RAR 3.0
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
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<size_t>(file.gcount());
    static const unsigned char rar4[] = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
    static const unsigned char rar5[] = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x01, 0x00};

    if (got >= 12 && std::equal(std::begin(rar4), std::end(rar4), head)) {
        // Block: CRC16, type 0x73, flags (little endian), size.
        if (head[9] != 0x73)
            return std::nullopt;
        const unsigned flags = head[10] | (head[11] << 8);
        MainHeaderFlags result;
        result.isVolume = (flags & 0x0001) != 0;
        if (flags & 0x0100)
            result.isFirst = true;
        return result;
    }
    if (got >= 13 && std::equal(std::begin(rar5), std::end(rar5), head)) {
        // Block: CRC32, size, type 1, header flags, [extra size], [data size], archive flags.
        const unsigned char* at = head + 8 + 4;
        const unsigned char* end = head + got;
        uint64_t size = 0, type = 0, headerFlags = 0, skipped = 0, archiveFlags = 0;
        if (!readVarInt(at, end, size) || !readVarInt(at, end, type) || type != 1 ||
            !readVarInt(at, end, headerFlags))
            return std::nullopt;
        if ((headerFlags & 0x0001) && !readVarInt(at, end, skipped))
            return std::nullopt;
        if ((headerFlags & 0x0002) && !readVarInt(at, end, skipped))
            return std::nullopt;
        if (!readVarInt(at, end, archiveFlags))
            return std::nullopt;
        MainHeaderFlags result;
        result.isVolume = (archiveFlags & 0x0001) != 0;
        result.isFirst = (archiveFlags & 0x0002) == 0;   // only later volumes carry a number
        return result;
    }
    return std::nullopt;
}

uint32_t crc32Of(const unsigned char* bytes, size_t length)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t littleEndian(const unsigned char* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// The "another volume follows" flag of the end-of-archive block near the end of tail, the last
// bytes of a volume (rar may pad a volume with zeros after that block). Nothing when none is found.
std::optional<bool> nextVolumeFollows(const unsigned char* tail, size_t size, bool rar5)
{
    for (size_t p = size; p-- > 0;) {
        if (rar5) {
            // CRC32, size 3, type 5, header flags, end flags; the CRC covers size to end flags.
            if (p + 8 <= size && tail[p + 4] == 0x03 && tail[p + 5] == 0x05 && tail[p + 6] < 0x80 &&
                tail[p + 7] < 0x80 && crc32Of(tail + p + 4, 4) == littleEndian(tail + p, 4))
                return (tail[p + 7] & 0x01) != 0;
        } else {
            // CRC16, type 0x7b, flags, size; the CRC (low half of a CRC32) covers type to end.
            if (p + 7 <= size && tail[p + 2] == 0x7b) {
                const uint32_t blockSize = littleEndian(tail + p + 5, 2);
                if (blockSize >= 7 && p + blockSize <= size &&
                    (crc32Of(tail + p + 2, blockSize - 2) & 0xffff) == littleEndian(tail + p, 2))
                    return (littleEndian(tail + p + 3, 2) & 0x0001) != 0;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

bool volumeSaysItIsLast(const std::string& folder, const std::string& lastVolumeName)
{
    std::ifstream file(folder + "/" + lastVolumeName, std::ios::binary);
    unsigned char head[8] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    if (file.gcount() < 7)
        return true;
    const bool rar5 = head[6] == 0x01;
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
    if (!endsWithNoCase(name, ".rar"))
        return VolumeRole::single;
    const auto header = readMainHeader(folder + "/" + name);
    if (!header || !header->isVolume)
        return VolumeRole::single;
    if (header->isFirst)
        return *header->isFirst ? VolumeRole::firstVolume : VolumeRole::laterVolume;
    // Old archives do not mark the first volume; their names do.
    const auto part = splitPartName(name);
    if (!part)
        return VolumeRole::firstVolume;   // "x.rar" beside "x.r00" …
    return std::stoull("0" + part->digits) == 1 ? VolumeRole::firstVolume : VolumeRole::laterVolume;
}

std::vector<std::string> laterVolumeNames(const std::string& folder, const std::string& firstName)
{
    std::vector<std::string> names;
    if (const auto part = splitPartName(firstName)) {
        const int width = static_cast<int>(part->digits.size());
        for (unsigned long long number = std::stoull("0" + part->digits) + 1;; ++number) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%0*llu", width, number);
            const std::string name = part->prefix + digits + part->suffix;
            if (!isFile(folder + "/" + name))
                break;
            names.push_back(name);
        }
        return names;
    }
    if (!endsWithNoCase(firstName, ".rar"))
        return names;
    // "x.rar", then "x.r00" … "x.r99", "x.s00" …, in the letter case of the first name.
    const std::string stem = firstName.substr(0, firstName.size() - 3);
    const bool upper = firstName[firstName.size() - 3] == 'R';
    for (char letter = 'r'; letter <= 'z'; ++letter) {
        for (int number = 0; number < 100; ++number) {
            char extension[8];
            std::snprintf(extension, sizeof extension, "%c%02d",
                          upper ? static_cast<char>(letter - 'a' + 'A') : letter, number);
            const std::string name = stem + extension;
            if (!isFile(folder + "/" + name))
                return names;
            names.push_back(name);
        }
    }
    return names;
}
