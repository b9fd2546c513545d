/*
 * Reads the header of a minizip handle's current entry into a CurrentEntry, with the name turned
 * into UTF-8 and a folder check, and streams that entry's data to a caller's writer through one
 * buffer. The caller moves the handle to an entry first, and both functions then act on that same
 * entry.
 */
#include "platform/zip_entry_data.h"

#include <memory>
#include <new>

#include "platform/zip_entry_paths.h"

namespace {

constexpr unsigned long hostUnix = 3;
constexpr unsigned long dosDirectoryAttribute = 0x10;
constexpr unsigned unixTypeMask = 0170000;
constexpr unsigned unixFolderType = 0040000;

}  // namespace

std::optional<CurrentEntry> readCurrentEntry(unzFile zip)
{
    unz_file_info64 info{};
    // This first call passes no name buffer and only learns size_filename, so the second call can
    // fill a string of exactly that length.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    std::string rawName(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, rawName.data(), rawName.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    CurrentEntry entry;
    entry.name = entryNameAsUtf8(rawName, info.flag);
    // The high byte of "version made by" names the host system that made the archive.
    entry.madeOnUnix = (info.version >> 8) == hostUnix;
    // Unix hosts keep the file mode in the upper 16 bits of the external attributes, so 0x41ED0000
    // >> 16 gives 040755.
    entry.unixMode = entry.madeOnUnix ? static_cast<unsigned>(info.external_fa >> 16) : 0;
    // Any one of three signs makes a folder: a name such as "docs/", a mode such as 040755
    // (because 040755 & 0170000 == 040000), or a non-Unix entry with attribute bit 0x10.
    entry.isFolder = (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\')) ||
                     (entry.madeOnUnix && (entry.unixMode & unixTypeMask) == unixFolderType) ||
                     (!entry.madeOnUnix && (info.external_fa & dosDirectoryAttribute) != 0);
    entry.date = info.tmu_date;
    return entry;
}

bool copyCurrentEntry(unzFile zip, const std::function<bool(const unsigned char* bytes, std::size_t length)>& write)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    constexpr unsigned bufferSize = 256 * 1024;
    // If the nothrow allocation fails, ok starts false and nothing is read, but the entry opened
    // above is still closed below.
    const std::unique_ptr<unsigned char[]> buffer{new (std::nothrow) unsigned char[bufferSize]};
    bool ok = buffer != nullptr;
    while (ok) {
        const int got = unzReadCurrentFile(zip, buffer.get(), bufferSize);
        // A negative count is a read error, while 0 is the end of the data and leaves ok as it
        // was.
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        // A false from write ends the loop, and the entry is still closed.
        ok = write(buffer.get(), static_cast<std::size_t>(got));
    }
    // Closing checks the CRC: damaged data fails the entry.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    return ok;
}
