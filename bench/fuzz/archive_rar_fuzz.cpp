// The whole archiver on a RAR archive: the unrar library, the RAR reader around it, the RAR 4 link
// reader and the writer. Inputs that do not start with the RAR signature's common stem (RAR 4 and 5
// share it) get it in front.

#include <cstddef>
#include <cstdint>

#include "bench/fuzz/archive_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::extractArchiveInput(data, size, {"input.rar", std::string_view("Rar!\x1a\x07", 6)});
    return 0;
}
