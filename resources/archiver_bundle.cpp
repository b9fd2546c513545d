#include "resources/archiver_bundle.h"

// Laid down by archiver_bundle_data.S, which includes the zip file as it is.
extern "C" const unsigned char autoextract_archiver_bundle_begin[];
extern "C" const unsigned char autoextract_archiver_bundle_end[];

ByteBlock archiverBundle()
{
    return ByteBlock(autoextract_archiver_bundle_begin,
                     static_cast<std::size_t>(autoextract_archiver_bundle_end - autoextract_archiver_bundle_begin));
}
