// The whole archiver on a 7z archive: libarchive's 7z reader and the writer. Inputs that do not
// start with the 7z signature get it in front. The password of the encrypted seeds is given, so
// that their headers and data are decrypted and decoded (7-Zip's AES, with keys of 2^19 rounds).

#include <cstddef>
#include <cstdint>

#include "bench/fuzz/archive_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ArchiveShape shape;
    shape.fileName = "input.7z";
    shape.signature = std::string_view("7z\xBC\xAF\x27\x1C", 6);
    shape.password = "secret";
    fuzz::extractArchiveInput(data, size, shape);
    return 0;
}
