/*
 * Writes the archive one entry at a time with minizip, stopping at the first entry that fails but
 * still closing the archive. Each entry is stored either as made on Unix, with its mode in the
 * external attributes, or as made on Windows, with FAT attributes.
 */
#include "zip_builder.h"

#include <zip.h>
#include <zlib.h>

namespace {
// Version made by: the high byte names the host system (0 FAT, 3 Unix) and the low byte 20 is
// version 2.0.
constexpr unsigned long madeOnWindows = 0 << 8 | 20;
constexpr unsigned long madeOnUnix = 3 << 8 | 20;
constexpr unsigned long memoryLevel = 8;
constexpr unsigned long utf8NameFlag = 1 << 11;
}  // namespace

bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date = {0, 0, 12, 1, 0, 2020};  // 2020-01-01 12:00:00
        const unsigned dosAttributes =
            entry.dosAttributes != 0 ? entry.dosAttributes : (entry.dosFolder ? 0x10u : 0x20u);
        // Unix modes go in the upper 16 bits, so 0100644 is stored as 0100644 << 16.
        info.external_fa = entry.unixMode != 0 ? static_cast<uLong>(entry.unixMode) << 16 : dosAttributes;
        ok = zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, memoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0,
                                     entry.unixMode != 0 ? madeOnUnix : madeOnWindows,
                                     entry.utf8Name ? utf8NameFlag : 0, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok)
            break;
    }
    // Closing happens even after a failed entry; the result is false if either the entries or the
    // close failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}
