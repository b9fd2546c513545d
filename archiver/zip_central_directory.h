#pragma once
// What libarchive keeps to itself about zip entries: the system that made each one ("version made
// by") and its external attributes, which decide how the read-only attribute and modes are read.

#include <cstdint>
#include <map>
#include <string>

namespace archiver {

struct ZipEntryOrigin {
    unsigned system = 0;  // high byte of "version made by": 0 = MS-DOS/Windows, 3 = Unix
    std::uint32_t externalAttributes = 0;
};

// Origins by stored name (backslashes read as "/"). Several entries may share a name; they are
// listed in the order the central directory holds them. Empty when the directory cannot be read.
using ZipOrigins = std::multimap<std::string, ZipEntryOrigin>;

ZipOrigins readZipOrigins(int archiveFd);

// The key readZipOrigins files a name under.
std::string zipOriginKey(const std::string& storedName);

}  // namespace archiver
