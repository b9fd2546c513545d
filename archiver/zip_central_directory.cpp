#include "archiver/zip_central_directory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "archiver/file_system.h"
#include <zlib.h>

#include "common/byte_order.h"
#include "common/name_encoding_choice.h"
#include "common/text_encoding.h"
#include "common/unique_fd.h"
#include "common/zip_format.h"

namespace archiver {

namespace {

using common::littleEndian16;
using common::littleEndian32;
using common::littleEndian64;

using namespace common::zip;
// A directory larger than this is not read (libarchive keeps one record per entry in memory too).
constexpr std::uint64_t largestDirectory = std::uint64_t{1} << 32;

bool readAt(int fd, std::uint64_t offset, std::size_t length, std::vector<unsigned char>& out)
{
    out.resize(length);
    return common::readExactlyAt(fd, offset, out.data(), length);
}

// Reads small pieces of a file through a window of it: the local headers of a zip's entries come
// one after the other, so one read serves the headers of many small entries.
class WindowedReader {
public:
    explicit WindowedReader(int fd) : fd_(fd) {}

    // The length bytes at offset, or nullptr when the file ends before them.
    const unsigned char* at(std::uint64_t offset, std::size_t length)
    {
        if (offset < start_ || offset - start_ + length > filled_) {
            window_.resize(std::max(windowSize, length));
            const std::int64_t got = common::readAt(fd_, offset, window_.data(), window_.size());
            start_ = offset;
            filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
            if (length > filled_)
                return nullptr;
        }
        return window_.data() + (offset - start_);
    }

private:
    static constexpr std::size_t windowSize = 64 * 1024;
    int fd_;
    std::vector<unsigned char> window_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Where the central directory's end records say it is.
struct DirectoryPlace {
    std::uint64_t statedOffset = 0;  // the offset the end record gives
    std::uint64_t scanFrom = 0;      // where libarchive starts looking for the first record
    std::uint64_t end = 0;           // the first byte after the directory's records at the latest
};

std::optional<DirectoryPlace> findDirectory(int fd, std::uint64_t fileSize)
{
    // The end-of-central-directory record sits in the last 64 KiB + 22 bytes (the comment may fill them).
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 65535 + 22);
    std::vector<unsigned char> tail;
    if (!readAt(fd, fileSize - tailSize, tailSize, tail))
        return std::nullopt;
    std::int64_t end = -1;
    for (std::int64_t i = static_cast<std::int64_t>(tailSize) - 22; i >= 0; --i) {
        if (littleEndian32(&tail[i]) == endRecordSignature) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    const std::uint64_t endOffset = fileSize - tailSize + static_cast<std::uint64_t>(end);
    const std::uint64_t size = littleEndian32(&tail[end + 12]);
    const std::uint64_t offset = littleEndian32(&tail[end + 16]);
    // Zip64: a locator (20 bytes) right before the end record points at the zip64 end record, whose
    // offsets libarchive then takes, whatever the end record holds.
    std::vector<unsigned char> locator;
    if (endOffset >= 20 && readAt(fd, endOffset - 20, 20, locator) &&
        littleEndian32(locator.data()) == zip64LocatorSignature) {
        std::uint64_t recordOffset = littleEndian64(&locator[8]);
        std::vector<unsigned char> record;
        bool found = readAt(fd, recordOffset, 56, record) && littleEndian32(record.data()) == zip64EndRecordSignature;
        if (!found && endOffset >= 76) {
            // Data in front of the archive (a self-extractor) moves every offset.
            recordOffset = endOffset - 20 - 56;
            found = readAt(fd, recordOffset, 56, record) && littleEndian32(record.data()) == zip64EndRecordSignature;
        }
        const std::uint64_t statedOffset = found ? littleEndian64(&record[48]) : 0;
        if (found && statedOffset <= recordOffset)
            return DirectoryPlace{statedOffset, statedOffset, recordOffset};
    }
    // libarchive takes a directory that runs into the end record for no zip, and looks for the
    // first record where the directory's size puts it: data in front moves the stated offset.
    if (offset + size > endOffset)
        return std::nullopt;
    return DirectoryPlace{offset, endOffset - size, endOffset};
}

// The first directory record (or end record, for an empty directory) at or after from, before end.
std::optional<std::uint64_t> scanForDirectory(int fd, std::uint64_t from, std::uint64_t end)
{
    std::vector<unsigned char> chunk;
    constexpr std::size_t chunkSize = 64 * 1024;
    for (std::uint64_t at = from; at + 4 <= end + 4;) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, end + 4 - at));
        if (length < 4 || !readAt(fd, at, length, chunk))
            return std::nullopt;
        for (std::size_t i = 0; i + 4 <= length; ++i) {
            if (chunk[i] != 'P' || chunk[i + 1] != 'K')
                continue;
            const std::uint32_t signature = littleEndian32(&chunk[i]);
            if (signature == directoryRecordSignature || signature == endRecordSignature ||
                signature == zip64EndRecordSignature)
                return at + i;
        }
        at += length - 3;
        if (length < chunkSize)
            break;
    }
    return std::nullopt;
}

// Reads the zip64 extra field's sizes and offset for the fields the record marks with all ones.
void readZip64Extra(const unsigned char* extra, std::size_t length, ZipDirectoryEntry& entry,
                    std::uint64_t& localHeaderOffset)
{
    for (std::size_t at = 0; at + 4 <= length;) {
        const unsigned id = littleEndian16(extra + at);
        std::size_t size = littleEndian16(extra + at + 2);
        if (at + 4 + size > length)
            return;
        if (id == 0x0001) {
            const unsigned char* field = extra + at + 4;
            auto take = [&](std::uint64_t& value) {
                if (value != 0xFFFFFFFF || size < 8)
                    return;
                value = littleEndian64(field);
                field += 8;
                size -= 8;
            };
            take(entry.uncompressedSize);
            take(entry.compressedSize);
            take(localHeaderOffset);
            return;
        }
        at += 4 + size;
    }
}

// The Info-ZIP Unicode path field (0x7075: version 1, the CRC-32 of the stored name, the name in
// UTF-8), when it belongs to storedName and is valid UTF-8.
std::optional<std::string> unicodePathIn(const unsigned char* extra, std::size_t length, const std::string& storedName)
{
    constexpr unsigned unicodePathField = 0x7075;
    for (std::size_t at = 0; at + 4 <= length;) {
        const unsigned id = littleEndian16(extra + at);
        const std::size_t size = littleEndian16(extra + at + 2);
        if (at + 4 + size > length)
            return std::nullopt;
        const unsigned char* field = extra + at + 4;
        if (id == unicodePathField && size >= 5 && field[0] == 1) {
            const auto storedCrc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size())));
            std::string path(reinterpret_cast<const char*>(field + 5), size - 5);
            if (littleEndian32(field + 1) == storedCrc && !path.empty() && common::isValidUtf8(path))
                return path;
            return std::nullopt;
        }
        at += 4 + size;
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t ZipDirectoryEntry::end() const
{
    const std::uint64_t dataStart =
        dataOffset ? *dataOffset : addSaturating(localHeaderOffset, localHeaderSize + name.size());
    return addSaturating(dataStart, compressedSize);
}

std::string zipOriginKey(const std::string& storedName)
{
    std::string key = storedName;
    std::replace(key.begin(), key.end(), '\\', '/');
    // libarchive gives a folder whose name ends in a backslash it could not turn into "/" (the name
    // is not in the system's encoding) with a "/" after it.
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

std::vector<ZipDirectoryEntry> readZipDirectory(int archiveFd)
{
    std::vector<ZipDirectoryEntry> entries;
    FileStatus status;
    if (!statOf(archiveFd, status) || status.size < 22)
        return entries;
    const std::uint64_t fileSize = status.size;
    const std::optional<DirectoryPlace> place = findDirectory(archiveFd, fileSize);
    if (!place)
        return entries;
    const std::optional<std::uint64_t> start = scanForDirectory(archiveFd, place->scanFrom, place->end);
    if (!start || *start >= place->end || place->end - *start > largestDirectory)
        return entries;
    std::vector<unsigned char> directory;
    if (!readAt(archiveFd, *start, static_cast<std::size_t>(place->end - *start), directory))
        return entries;
    // Every offset in the directory moves by as much as the directory did (never backwards: the
    // scan starts at the stated offset or after it).
    const std::uint64_t correction = *start - std::min(*start, place->statedOffset);

    WindowedReader localHeaders(archiveFd);
    for (std::size_t at = 0; at + directoryRecordSize <= directory.size();) {
        const unsigned char* record = &directory[at];
        if (littleEndian32(record) != directoryRecordSignature)
            break;
        const std::size_t nameLength = littleEndian16(record + 28);
        const std::size_t extraLength = littleEndian16(record + 30);
        const std::size_t commentLength = littleEndian16(record + 32);
        if (at + directoryRecordSize + nameLength + extraLength > directory.size())
            break;
        ZipDirectoryEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(record + directoryRecordSize), nameLength);
        entry.origin.system = record[5];
        entry.origin.externalAttributes = littleEndian32(record + 38);
        entry.origin.storedName = entry.name;
        entry.flags = littleEndian16(record + 8);
        entry.unicodePath = unicodePathIn(record + directoryRecordSize + nameLength, extraLength, entry.name);
        entry.origin.nameIsUtf8 = (entry.flags & nameIsUtf8Flag) != 0 || entry.unicodePath.has_value();
        entry.method = littleEndian16(record + 10);
        entry.crc32 = littleEndian32(record + 16);
        entry.compressedSize = littleEndian32(record + 20);
        entry.uncompressedSize = littleEndian32(record + 24);
        std::uint64_t statedOffset = littleEndian32(record + 42);
        readZip64Extra(record + directoryRecordSize + nameLength, extraLength, entry, statedOffset);
        entry.localHeaderOffset = addSaturating(statedOffset, correction);
        const unsigned char* local =
            entry.localHeaderOffset < fileSize ? localHeaders.at(entry.localHeaderOffset, localHeaderSize) : nullptr;
        if (local != nullptr && littleEndian32(local) == localHeaderSignature) {
            entry.dataOffset =
                entry.localHeaderOffset + localHeaderSize + littleEndian16(local + 26) + littleEndian16(local + 28);
        }
        entries.push_back(std::move(entry));
        at += directoryRecordSize + nameLength + extraLength + commentLength;
    }
    return entries;
}

std::optional<ZipOverlap> findZipOverlap(const std::vector<ZipDirectoryEntry>& directory)
{
    std::vector<std::size_t> order(directory.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return directory[a].localHeaderOffset != directory[b].localHeaderOffset
                   ? directory[a].localHeaderOffset < directory[b].localHeaderOffset
                   : a < b;
    });
    // The entry reaching furthest so far: any later start before its end overlaps it.
    std::optional<std::size_t> furthest;
    for (const std::size_t index : order) {
        if (furthest && directory[index].localHeaderOffset < directory[*furthest].end())
            return ZipOverlap{*furthest, index};
        if (!furthest || directory[index].end() > directory[*furthest].end())
            furthest = index;
    }
    return std::nullopt;
}

ZipOrigins zipOriginsOf(const std::vector<ZipDirectoryEntry>& directory)
{
    ZipOrigins origins;
    for (const ZipDirectoryEntry& entry : directory)
        origins.emplace(zipOriginKey(entry.unicodePath ? *entry.unicodePath : entry.name), entry.origin);
    return origins;
}

ZipOrigins readZipOrigins(int archiveFd)
{
    return zipOriginsOf(readZipDirectory(archiveFd));
}

common::NameEncoding unmarkedNamesEncoding(const std::vector<ZipDirectoryEntry>& directory)
{
    std::vector<std::string_view> unmarked;
    for (const ZipDirectoryEntry& entry : directory)
        if (!entry.origin.nameIsUtf8)
            unmarked.push_back(entry.name);
    return common::nameEncodingOf(unmarked);
}

}  // namespace archiver
