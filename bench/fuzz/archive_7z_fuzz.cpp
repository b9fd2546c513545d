// The whole archiver on a 7z archive: libarchive's 7z reader and the writer. Inputs that do not
// start with the 7z signature get it in front.

#include <cstddef>
#include <cstdint>

#include "bench/fuzz/archive_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::extractArchiveInput(data, size, {"input.7z", std::string_view("7z\xBC\xAF\x27\x1C", 6)});
    return 0;
}
