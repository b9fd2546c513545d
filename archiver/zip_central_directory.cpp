#include "archiver/zip_central_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace archiver {

namespace {

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

bool readAt(int fd, std::uint64_t offset, std::size_t length, std::vector<unsigned char>& out) {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::string zipOriginKey(const std::string& storedName) {
    std::string key = storedName;
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

ZipOrigins readZipOrigins(int archiveFd) {
    ZipOrigins origins;
    struct stat status;
    if (::fstat(archiveFd, &status) != 0 || status.st_size < 22) return origins;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    // The end-of-central-directory record sits in the last 64 KiB + 22 bytes (the comment may fill them).
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 65535 + 22);
    std::vector<unsigned char> tail;
    if (!readAt(archiveFd, fileSize - tailSize, tailSize, tail)) return origins;
    std::int64_t end = -1;
    for (std::int64_t i = static_cast<std::int64_t>(tailSize) - 22; i >= 0; --i) {
        if (le32(&tail[i]) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (end < 0) return origins;
    const std::uint64_t endOffset = fileSize - tailSize + static_cast<std::uint64_t>(end);
    std::uint64_t count = le16(&tail[end + 10]);
    std::uint64_t size = le32(&tail[end + 12]);
    std::uint64_t directoryEnd = endOffset;  // where the directory stops: right before the end records
    if (count == 0xFFFF || size == 0xFFFFFFFF || le32(&tail[end + 16]) == 0xFFFFFFFF) {
        // Zip64: the locator (20 bytes) before the record points at the zip64 end record.
        std::vector<unsigned char> locator;
        if (endOffset < 20 || !readAt(archiveFd, endOffset - 20, 20, locator) || le32(locator.data()) != 0x07064b50)
            return origins;
        std::uint64_t recordOffset = le64(&locator[8]);
        std::vector<unsigned char> record;
        if (!readAt(archiveFd, recordOffset, 56, record) || le32(record.data()) != 0x06064b50) {
            // Data in front of the archive (a self-extractor) moves every offset.
            recordOffset = endOffset - 20 - 56;
            if (endOffset < 76 || !readAt(archiveFd, recordOffset, 56, record) || le32(record.data()) != 0x06064b50)
                return origins;
        }
        count = le64(&record[32]);
        size = le64(&record[40]);
        directoryEnd = recordOffset;
    }
    if (size > directoryEnd || size > (std::uint64_t{1} << 32)) return origins;
    std::vector<unsigned char> directory;
    if (!readAt(archiveFd, directoryEnd - size, static_cast<std::size_t>(size), directory)) return origins;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count && at + 46 <= directory.size(); ++i) {
        const unsigned char* record = &directory[at];
        if (le32(record) != 0x02014b50) break;
        const std::size_t nameLength = le16(record + 28);
        const std::size_t extraLength = le16(record + 30);
        const std::size_t commentLength = le16(record + 32);
        if (at + 46 + nameLength > directory.size()) break;
        const std::string name(reinterpret_cast<const char*>(record + 46), nameLength);
        origins.emplace(zipOriginKey(name), ZipEntryOrigin{static_cast<unsigned>(record[5]), le32(record + 38)});
        at += 46 + nameLength + extraLength + commentLength;
    }
    return origins;
}

}  // namespace archiver
