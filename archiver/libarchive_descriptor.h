#pragma once
// libarchive reading one open archive file through positioned reads. Unlike archive_read_open_fd,
// whose skips go whole blocks at a time and read the rest, a skip here moves over exactly what it
// is asked to: data this program copies or decodes itself (an image's files, entries the workers
// decode) is not read by libarchive as well, however small the pieces are.

#include <cstddef>

struct archive;

namespace archiver {

// Opens reader on fd (which stays the caller's and open until the reader is closed), reading
// blockSize bytes at a time; libarchive's result code.
int openArchiveDescriptor(archive* reader, int fd, std::size_t blockSize);

}  // namespace archiver
