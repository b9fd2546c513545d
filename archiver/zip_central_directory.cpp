#include "archiver/zip_central_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/byte_order.h"
#include "common/unique_fd.h"

namespace archiver {

namespace {

using common::littleEndian16;
using common::littleEndian32;
using common::littleEndian64;

bool readAt(int fd, std::uint64_t offset, std::size_t length, std::vector<unsigned char>& out)
{
    out.resize(length);
    return common::readExactlyAt(fd, offset, out.data(), length);
}

}  // namespace

std::string zipOriginKey(const std::string& storedName)
{
    std::string key = storedName;
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

ZipOrigins readZipOrigins(int archiveFd)
{
    ZipOrigins origins;
    struct stat status;
    if (::fstat(archiveFd, &status) != 0 || status.st_size < 22)
        return origins;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    // The end-of-central-directory record sits in the last 64 KiB + 22 bytes (the comment may fill them).
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 65535 + 22);
    std::vector<unsigned char> tail;
    if (!readAt(archiveFd, fileSize - tailSize, tailSize, tail))
        return origins;
    std::int64_t end = -1;
    for (std::int64_t i = static_cast<std::int64_t>(tailSize) - 22; i >= 0; --i) {
        if (littleEndian32(&tail[i]) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return origins;
    const std::uint64_t endOffset = fileSize - tailSize + static_cast<std::uint64_t>(end);
    std::uint64_t count = littleEndian16(&tail[end + 10]);
    std::uint64_t size = littleEndian32(&tail[end + 12]);
    std::uint64_t directoryEnd = endOffset;  // where the directory stops: right before the end records
    if (count == 0xFFFF || size == 0xFFFFFFFF || littleEndian32(&tail[end + 16]) == 0xFFFFFFFF) {
        // Zip64: the locator (20 bytes) before the record points at the zip64 end record.
        std::vector<unsigned char> locator;
        if (endOffset < 20 || !readAt(archiveFd, endOffset - 20, 20, locator) ||
            littleEndian32(locator.data()) != 0x07064b50)
            return origins;
        std::uint64_t recordOffset = littleEndian64(&locator[8]);
        std::vector<unsigned char> record;
        if (!readAt(archiveFd, recordOffset, 56, record) || littleEndian32(record.data()) != 0x06064b50) {
            // Data in front of the archive (a self-extractor) moves every offset.
            recordOffset = endOffset - 20 - 56;
            if (endOffset < 76 || !readAt(archiveFd, recordOffset, 56, record) ||
                littleEndian32(record.data()) != 0x06064b50)
                return origins;
        }
        count = littleEndian64(&record[32]);
        size = littleEndian64(&record[40]);
        directoryEnd = recordOffset;
    }
    if (size > directoryEnd || size > (std::uint64_t{1} << 32))
        return origins;
    std::vector<unsigned char> directory;
    if (!readAt(archiveFd, directoryEnd - size, static_cast<std::size_t>(size), directory))
        return origins;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count && at + 46 <= directory.size(); ++i) {
        const unsigned char* record = &directory[at];
        if (littleEndian32(record) != 0x02014b50)
            break;
        const std::size_t nameLength = littleEndian16(record + 28);
        const std::size_t extraLength = littleEndian16(record + 30);
        const std::size_t commentLength = littleEndian16(record + 32);
        if (at + 46 + nameLength > directory.size())
            break;
        const std::string name(reinterpret_cast<const char*>(record + 46), nameLength);
        origins.emplace(zipOriginKey(name),
                        ZipEntryOrigin{static_cast<unsigned>(record[5]), littleEndian32(record + 38)});
        at += 46 + nameLength + extraLength + commentLength;
    }
    return origins;
}

}  // namespace archiver
