#pragma once
// zip (zip64; stored, deflate, bzip2, lzma, xz, zstd), 7z (LZMA, LZMA2, PPMd, BZip2, Deflate,
// BCJ, BCJ2, Delta) and ISO 9660 (Joliet, Rock Ridge, zisofs) through libarchive.

#include "archiver/entry.h"
#include "archiver/format_detection.h"

#include <optional>
#include <string>
#include <vector>

namespace archiver {

class LibarchiveReader final : public ArchiveReader {
public:
    // archiveFd stays owned by the caller and open while the reader is used. parts: every part of a
    // split archive in reading order (x.7z.001, x.7z.002 …; x.z01 … x.zip), read as one archive;
    // empty for an archive in one file.
    // password: for encrypted zip entries (7z's AES is not something libarchive decrypts).
    // decodingThreads: how many threads decode a zip's entries side by side (zip_decoding_pool.h);
    // 0 decodes them on the reading thread.
    LibarchiveReader(ArchiveFormat format, int archiveFd, std::vector<std::string> parts = {},
                     std::optional<std::string> password = std::nullopt, unsigned decodingThreads = 0);
    ReadOutcome extractAll(EntrySink& sink, std::string& message) override;

private:
    ArchiveFormat format_;
    int archiveFd_;
    std::vector<std::string> parts_;
    std::optional<std::string> password_;
    unsigned decodingThreads_;
};

}  // namespace archiver
