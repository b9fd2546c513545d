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

#include "common/text_encoding.h"

namespace archiver {

struct ZipEntryOrigin {
    unsigned system = 0;  // high byte of "version made by": 0 = MS-DOS/Windows, 3 = Unix
    std::uint32_t externalAttributes = 0;
    // General purpose bit 11, or a Unicode path field (0x7075) that belongs to the stored name:
    // either way the name libarchive gives is UTF-8.
    bool nameIsUtf8 = false;
    // The name as stored. libarchive's copy of a name in a code page may differ: made on Windows
    // and without a "/", it has every "\" turned into "/" where the system can decode it, which
    // cuts a Shift_JIS or Big5 character whose second byte is 0x5C in two.
    std::string storedName;
};

// One central directory record, with the offsets found by reading its local header.
struct ZipDirectoryEntry {
    std::string name;  // as stored
    // The name from a Unicode path field (0x7075, as Info-ZIP, 7-Zip and WinRAR write beside a name
    // in a code page) when it is valid UTF-8 and its CRC-32 is that of the stored name, as libarchive
    // takes it; such a name needs no code page.
    std::optional<std::string> unicodePath;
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

// The encoding of the names not marked as UTF-8 (by bit 11 or a Unicode path field): decided for
// the whole archive from all of them (common/name_encoding_choice.h), since one short GBK name can
// look like UTF-8 and short names fit several code pages.
common::NameEncoding unmarkedNamesEncoding(const std::vector<ZipDirectoryEntry>& directory);

// Two entries whose bytes (local header through the end of the compressed data) overlap: a zip bomb
// builds many entries out of one compressed stream this way.
struct ZipOverlap {
    std::size_t first = 0;  // indexes into the directory, first starting no later than second
    std::size_t second = 0;
};
std::optional<ZipOverlap> findZipOverlap(const std::vector<ZipDirectoryEntry>& directory);

// Origins by the name libarchive gives (the stored name, or its Unicode path; backslashes read as
// "/", without the "/" at the end of a folder's name). Several entries may share a name; they are
// listed in the order the central directory holds them. Empty when the directory cannot be read.
using ZipOrigins = std::multimap<std::string, ZipEntryOrigin>;

ZipOrigins zipOriginsOf(const std::vector<ZipDirectoryEntry>& directory);
ZipOrigins readZipOrigins(int archiveFd);

// The key readZipOrigins files a name under.
std::string zipOriginKey(const std::string& storedName);

}  // namespace archiver
