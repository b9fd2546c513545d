#pragma once
// What libarchive keeps to itself about zip entries: the system that made each one ("version made
// by") and its external attributes, which decide how the read-only attribute and modes are read;
// and what the reader checks on its own: the CRC-32 and size of each entry's data, and where each
// entry's bytes lie in the file (no two entries may share bytes); and for Deflate64 entries, which
// the reader decodes itself, the method and where the compressed bytes are.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace archiver {

struct ZipEntryOrigin {
    unsigned system = 0;  // high byte of "version made by": 0 = MS-DOS/Windows, 3 = Unix
    std::uint32_t externalAttributes = 0;
    bool nameIsUtf8 = false;  // general purpose bit 11
};

// One central directory record, with the offsets found by reading its local header.
struct ZipDirectoryEntry {
    std::string name;  // as stored
    ZipEntryOrigin origin;
    std::uint16_t flags = 0;   // general purpose bits; 0x0001: encrypted
    std::uint16_t method = 0;  // compression: 0 stored, 8 Deflate, 9 Deflate64 (which libarchive cannot read)
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    // Where the local header starts, corrected as libarchive does for data in front of the archive.
    std::uint64_t localHeaderOffset = 0;
    // Where the data starts (after the local header's name and extra field); nothing when no local
    // header is found at localHeaderOffset.
    std::optional<std::uint64_t> dataOffset;
    // The end of the entry's bytes: data start plus the compressed size.
    std::uint64_t end() const;
};

// The central directory as libarchive's seeking zip reader finds it: from where the end record
// says, scanning forward to the first record, then record by record until one is no directory
// record. Empty when there is no end record.
std::vector<ZipDirectoryEntry> readZipDirectory(int archiveFd);

// Whether the names of a zip not marked as UTF-8 are in the code page of Chinese Windows: decided
// for the whole archive, since one short GBK name can look like UTF-8. True when any such name is
// not valid UTF-8.
bool unmarkedNamesAreGb18030(const std::vector<ZipDirectoryEntry>& directory);

// Two entries whose bytes (local header through the end of the compressed data) overlap: a zip bomb
// builds many entries out of one compressed stream this way.
struct ZipOverlap {
    std::size_t first = 0;  // indexes into the directory, first starting no later than second
    std::size_t second = 0;
};
std::optional<ZipOverlap> findZipOverlap(const std::vector<ZipDirectoryEntry>& directory);

// Origins by stored name (backslashes read as "/"). Several entries may share a name; they are
// listed in the order the central directory holds them. Empty when the directory cannot be read.
using ZipOrigins = std::multimap<std::string, ZipEntryOrigin>;

ZipOrigins zipOriginsOf(const std::vector<ZipDirectoryEntry>& directory);
ZipOrigins readZipOrigins(int archiveFd);

// The key readZipOrigins files a name under.
std::string zipOriginKey(const std::string& storedName);

}  // namespace archiver
