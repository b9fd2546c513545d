/*
 * Points stderr at /dev/null while an object lives; the destructor restores the saved stream.
 */
#include "archiver/library_messages.h"

namespace archiver {

LibraryMessagesMuted::LibraryMessagesMuted() : savedStream_(stderr)
{
    // "e" opens it close-on-exec.
    static FILE* const nowhere = std::fopen("/dev/null", "we");
    if (nowhere)
        stderr = nowhere;
}

LibraryMessagesMuted::~LibraryMessagesMuted()
{
    stderr = savedStream_;
}

}  // namespace archiver
