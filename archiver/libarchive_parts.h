#pragma once
// Opening the parts of a split set in libarchive by their names: the bytes of the names on POSIX
// (libarchive_parts.cpp), the wide names on Windows (windows/libarchive_parts.cpp), since the
// narrow ones there hold only what the system's code page can say.

#include <cstddef>
#include <string>
#include <vector>

struct archive;

namespace archiver {

// archive_read_open_filenames for parts (UTF-8 paths, in reading order); libarchive's result code.
int openArchiveParts(archive* reader, const std::vector<std::string>& parts, std::size_t blockSize);

}  // namespace archiver
