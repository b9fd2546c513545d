/*
 * Mutes standard error while an object lives: the constructor flushes it and points descriptor 2
 * at NUL, keeping a duplicate of the old one, which the destructor flushes and restores.
 */
#include "archiver/library_messages.h"

#include <fcntl.h>
#include <io.h>

namespace archiver {

namespace {

int nowhere()
{
    // Opened once and kept for the whole run; _O_NOINHERIT keeps child processes from getting it.
    static const int fd = ::_open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    return fd;
}

}  // namespace

LibraryMessagesMuted::LibraryMessagesMuted()
{
    // Flushed first, so text already buffered still reaches the real stream.
    std::fflush(stderr);
    if (nowhere() < 0)
        return;
    savedDescriptor_ = ::_dup(2);
    if (savedDescriptor_ >= 0)
        ::_dup2(nowhere(), 2);
}

LibraryMessagesMuted::~LibraryMessagesMuted()
{
    if (savedDescriptor_ < 0)
        return;
    std::fflush(stderr);
    ::_dup2(savedDescriptor_, 2);
    ::_close(savedDescriptor_);
}

}  // namespace archiver
