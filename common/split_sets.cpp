#include "common/split_sets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/byte_order.h"
#include "common/zip_format.h"

namespace common {

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && lowerAscii(text.substr(text.size() - tail.size())) == tail;
}

// Paths are UTF-8. From char8_t, std::filesystem reads them as UTF-8 on every system; from a plain
// std::string, Windows would read them in its code page and lose every name outside it.
std::filesystem::path fileSystemPath(const std::string& utf8Path)
{
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

std::optional<std::uint64_t> fileSize(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path file = fileSystemPath(path);
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

std::string readAt(const std::string& path, std::uint64_t offset, std::size_t size)
{
    std::ifstream file(fileSystemPath(path), std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

const unsigned char* bytesOf(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The numbered parts after stem + "001", in the first name's width and letter case, up to the
// first one missing.
std::vector<std::string> numberedParts(const std::string& folder, const std::string& stem)
{
    std::vector<std::string> parts;
    for (unsigned number = 2; number <= 999; ++number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03u", number);
        if (!fileSize(folder + "/" + stem + digits))
            break;
        parts.push_back(stem + digits);
    }
    return parts;
}

std::uint64_t totalSize(const std::string& folder, const std::string& first, const std::vector<std::string>& others)
{
    std::uint64_t total = fileSize(folder + "/" + first).value_or(0);
    for (const std::string& part : others)
        total += fileSize(folder + "/" + part).value_or(0);
    return total;
}

// A 7z file says in its start header how long it is: 32 bytes, then the next header's offset and size.
bool sevenZipComplete(const std::string& folder, const std::string& first, const std::vector<std::string>& others)
{
    const std::string head = readAt(folder + "/" + first, 0, 32);
    static const unsigned char signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (head.size() < 32 || !std::equal(signature, signature + 6, bytesOf(head)))
        return true;  // not a 7z after all: the archiver decides
    const std::uint64_t nextOffset = littleEndian64(bytesOf(head) + 12);
    const std::uint64_t nextSize = littleEndian64(bytesOf(head) + 20);
    if (nextOffset > UINT64_MAX / 4 || nextSize > UINT64_MAX / 4)
        return true;
    return totalSize(folder, first, others) >= 32 + nextOffset + nextSize;
}

// Where the end-of-central-directory record of a zip part lies, in its last 64 KiB + 22 bytes.
std::optional<std::string> endOfCentralDirectory(const std::string& path)
{
    const std::optional<std::uint64_t> size = fileSize(path);
    if (!size)
        return std::nullopt;
    const std::uint64_t window = std::min<std::uint64_t>(*size, 65535 + 22);
    const std::string tail = readAt(path, *size - window, window);
    for (std::size_t at = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; at-- > 0;)
        if (littleEndian32(bytesOf(tail) + at) == zip::endRecordSignature)
            return tail.substr(at);
    return std::nullopt;
}

}  // namespace

std::optional<SplitSet> splitSetOf(const std::string& folder, const std::string& name)
{
    SplitSet set;
    if (endsWith(name, ".7z.001") || endsWith(name, ".zip.001")) {
        const std::string stem = name.substr(0, name.size() - 3);
        set.otherParts = numberedParts(folder, stem);
        const std::string& last = set.otherParts.empty() ? name : set.otherParts.back();
        set.complete = endsWith(name, ".7z.001") ? sevenZipComplete(folder, name, set.otherParts)
                                                 : endOfCentralDirectory(folder + "/" + last).has_value();
        return set;
    }
    if (!endsWith(name, ".zip"))
        return std::nullopt;
    // A zip whose directory lives on a disk after the first is the last part of a spanned zip,
    // x.z01 … before it; "number of this disk" counts those parts.
    const std::optional<std::string> end = endOfCentralDirectory(folder + "/" + name);
    if (!end || end->size() < 22)
        return std::nullopt;
    const unsigned disk = littleEndian16(bytesOf(*end) + 4);
    if (disk == 0)
        return std::nullopt;
    const bool upper = name[name.size() - 3] == 'Z';
    const std::string stem = name.substr(0, name.size() - 3) + (upper ? "Z" : "z");  // "x.z"
    for (unsigned number = 1; number <= disk && number <= 99; ++number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02u", number);
        if (!fileSize(folder + "/" + stem + digits))
            break;
        set.otherParts.push_back(stem + digits);
    }
    set.spanned = true;
    set.complete = set.otherParts.size() == disk;
    return set;
}

std::vector<std::string> partsInReadingOrder(const std::string& name, const SplitSet& set)
{
    std::vector<std::string> parts;
    if (!set.spanned)
        parts.push_back(name);
    parts.insert(parts.end(), set.otherParts.begin(), set.otherParts.end());
    if (set.spanned)
        parts.push_back(name);
    return parts;
}

}  // namespace common
