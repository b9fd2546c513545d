// The whole archiver on an ISO 9660 image: libarchive's iso reader and the writer. An input is the
// image from its first volume descriptor on, without the zeros at its end: the 32 KiB system area
// in front (zero in the images this program meets) and the zeros up to a whole number of 2048-byte
// sectors, at least 24 of them (libarchive looks at eight descriptors), are added here, which
// keeps the seeds small. Inputs that do not start with a volume descriptor get the primary one's
// first bytes in front.

#include <cstddef>
#include <cstdint>

#include "bench/fuzz/archive_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::extractArchiveInput(data, size,
                              {"input.iso",
                               std::string_view("\x01"
                                                "CD001\x01",
                                                7),
                               16 * 2048, 2048, 24 * 2048});
    return 0;
}
