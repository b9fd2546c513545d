#pragma once
// libudfread tells of every flaw it meets with fprintf(stderr, ...). The archiver's stderr carries
// one line per problem in its own words (the reader says why it stopped), so while libudfread works
// what it prints goes nowhere. The archiver's own lines are written between such calls, and the
// interruption watcher writes to the descriptor, not through the stream.
// POSIX: posix/library_messages.cpp (the C stream stderr points at /dev/null meanwhile); Windows:
// windows/library_messages.cpp (the C runtime's stderr cannot be reassigned, so its descriptor
// is pointed at NUL meanwhile).

#include <cstdio>

namespace archiver {

class LibraryMessagesMuted {
public:
    LibraryMessagesMuted();
    ~LibraryMessagesMuted();
    LibraryMessagesMuted(const LibraryMessagesMuted&) = delete;
    LibraryMessagesMuted& operator=(const LibraryMessagesMuted&) = delete;

private:
    FILE* savedStream_ = nullptr;
    int savedDescriptor_ = -1;
};

}  // namespace archiver
