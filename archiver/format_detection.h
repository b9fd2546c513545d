#pragma once
// Finding an archive's format from its content, and the reader that handles it.

#include <memory>
#include <optional>
#include <string>

#include "archiver/entry.h"

namespace archiver {

enum class ArchiveFormat { Unknown, Zip, SevenZip, Iso9660, Udf, Rar };

// Looks at the signatures: zip local/end records, the 7z and RAR marks, the UDF volume recognition
// sequence (which takes precedence over ISO 9660 on a bridge disc) and the ISO 9660 volume
// descriptor ("CD001" at byte 32769).
ArchiveFormat detectFormat(int archiveFd);

// The reader for the archive at path (open as archiveFd, which must outlive the reader), with the
// password for encrypted entries when one was given. Unknown formats are still offered to
// libarchive, which finds zips behind a self-extractor. decodingThreads: how many threads decode a
// zip's entries side by side (zip_decoding_pool.h); 0: the reading thread alone.
std::unique_ptr<ArchiveReader> makeReader(ArchiveFormat format, const std::string& path, int archiveFd,
                                          const std::optional<std::string>& password = std::nullopt,
                                          unsigned decodingThreads = 0);

}  // namespace archiver
