#pragma once
// zip (zip64; stored, deflate, bzip2, lzma, xz, zstd), 7z (LZMA, LZMA2, PPMd, BZip2, Deflate,
// BCJ, BCJ2, Delta) and ISO 9660 (Joliet, Rock Ridge, zisofs) through libarchive.

#include "archiver/entry.h"
#include "archiver/format_detection.h"

namespace archiver {

class LibarchiveReader final : public ArchiveReader {
public:
    // archiveFd stays owned by the caller and open while the reader is used.
    LibarchiveReader(ArchiveFormat format, int archiveFd);
    ReadOutcome extractAll(EntrySink& sink, std::string& message) override;

private:
    ArchiveFormat format_;
    int archiveFd_;
};

}  // namespace archiver
