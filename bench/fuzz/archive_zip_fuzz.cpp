// The whole archiver on a zip archive: libarchive's zip reader, the central directory reader and
// the writer. Inputs that do not start with a local header get one in front.

#include <cstddef>
#include <cstdint>

#include "bench/fuzz/archive_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::extractArchiveInput(data, size, {"input.zip", std::string_view("PK\x03\x04", 4)});
    return 0;
}
