#pragma once
// Where libarchive's names differ between the systems: opening the parts of a split set by their
// names, and an entry's name. The bytes of the names on POSIX (posix/libarchive_parts.cpp), the wide
// names on Windows (windows/libarchive_parts.cpp), since the narrow ones there hold only what the
// system's code page can say.

#include <cstddef>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace archiver {

// archive_read_open_filenames for parts (UTF-8 paths, in reading order); libarchive's result code.
int openArchiveParts(archive* reader, const std::vector<std::string>& parts, std::size_t blockSize);

// The entry's name as libarchive gives it ("" when it has none): on POSIX the bytes in the
// archiver's UTF-8 locale (a zip name without its UTF-8 mark stays as stored); on Windows the same
// where the system's code page can hold it, else its wide form (7z and Joliet names are Unicode)
// in UTF-8.
std::string entryPathname(archive_entry* item);

}  // namespace archiver
