// readZipOrigins on arbitrary bytes, handed over as an anonymous memory file. Besides the
// sanitizers, each key must be a stored name with its backslashes turned into "/", and there can
// be no more entries than 46-byte directory records fit into the input.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "archiver/zip_central_directory.h"
#include "bench/fuzz/fuzz_support.h"
#include "common/unique_fd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    common::UniqueFd file(::memfd_create("zip-central-directory", MFD_CLOEXEC));
    fuzz::check(file.valid() && common::writeAll(file.get(), data, size), "the input goes into a memory file");

    const archiver::ZipOrigins origins = archiver::readZipOrigins(file.get());
    fuzz::check(origins.size() <= size / 46, "no more entries than directory records fit");
    for (const auto& [key, origin] : origins) {
        fuzz::check(key.find('\\') == std::string::npos, "keys hold no backslash");
        fuzz::check(archiver::zipOriginKey(key) == key, "a key is its own key");
        fuzz::check(origin.system <= 0xFF, "the system is one byte");
    }
    return 0;
}
