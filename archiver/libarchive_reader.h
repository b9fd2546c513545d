#pragma once
// zip (zip64; stored, deflate, bzip2, lzma, xz, zstd), 7z (LZMA, LZMA2, PPMd, BZip2, Deflate,
// BCJ, BCJ2, Delta) and ISO 9660 (Joliet, Rock Ridge, zisofs) through libarchive.

#include "archiver/entry.h"
#include "archiver/format_detection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct archive;

namespace archiver {

class SevenZipBlockPool;
class SevenZipDecodingPool;

// Copies the data of the entry handle has just read the header of into data, as every entry's is
// copied (its size held against expectedSize, -1 when not said; libarchive's warnings and short
// data taken as damage). False when the archive cannot be read on: outcome and message say why.
bool copyLibarchiveData(archive* handle, std::int64_t expectedSize, EntryData& data, ReadOutcome& outcome,
                        std::string& message);

class LibarchiveReader final : public ArchiveReader {
public:
    // archiveFd stays owned by the caller and open while the reader is used. parts: every part of a
    // split archive in reading order (x.7z.001, x.7z.002 …; x.z01 … x.zip), read as one archive;
    // empty for an archive in one file.
    // password: for encrypted zip entries (7z's AES is not something libarchive decrypts).
    // decodingThreads: how many threads decode a zip's entries (zip_decoding_pool.h) or a 7z's
    // folders (seven_zip_decoding_pool.h) side by side; 0 decodes them on the reading thread.
    LibarchiveReader(ArchiveFormat format, int archiveFd, std::vector<std::string> parts = {},
                     std::optional<std::string> password = std::nullopt, unsigned decodingThreads = 0);
    ReadOutcome extractAll(EntrySink& sink, std::string& message) override;

private:
    // The workers that decode a 7z's folders, or nothing when the reading thread decodes them.
    // largestDictionary: the most memory one folder's decoders ask for.
    std::unique_ptr<SevenZipDecodingPool> sevenZipFolderPool(unsigned folders, std::uint64_t largestDictionary,
                                                             EntrySink& sink) const;
    // The workers that decode a 7z of one LZMA2 folder block by block, or nothing when its stream
    // is one block or the folder is anything else. handle has read the archive's headers.
    std::unique_ptr<SevenZipBlockPool> sevenZipBlockPool(archive* handle, unsigned folders, EntrySink& sink) const;

    ArchiveFormat format_;
    int archiveFd_;
    std::vector<std::string> parts_;
    std::optional<std::string> password_;
    unsigned decodingThreads_;
};

}  // namespace archiver
