// readRar4LinkTarget on an arbitrary RAR 1.5-4 volume. The input's first four bytes are the CRC-32
// asked for and the next two the size (1 to 4096); the rest is the volume, which gets the RAR 4
// signature in front when it does not start with it. A target that comes back must have the size
// and the CRC asked for.

#include <sys/mman.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "archiver/rar4_links.h"
#include "bench/fuzz/fuzz_support.h"
#include "common/byte_order.h"
#include "common/rar_format.h"
#include "common/unique_fd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const std::uint32_t crc = common::littleEndian32(data);
    const std::uint64_t targetSize = 1 + common::littleEndian16(data + 4) % 4096;
    const std::string_view rest(reinterpret_cast<const char*>(data + 6), size - 6);
    const std::string_view signature(reinterpret_cast<const char*>(common::rar::rar4Signature.data()),
                                     common::rar::rar4Signature.size());
    std::string volume;
    if (rest.substr(0, signature.size()) != signature)
        volume = signature;
    volume += rest;

    common::UniqueFd file(::memfd_create("rar4-volume", MFD_CLOEXEC));
    fuzz::check(file.valid() && common::writeAll(file.get(), volume.data(), volume.size()),
                "the volume goes into a memory file");
    const std::string path = "/proc/self/fd/" + std::to_string(file.get());

    const auto target = archiver::readRar4LinkTarget(path, crc, targetSize);
    if (target) {
        fuzz::check(target->size() == targetSize, "the target has the size asked for");
        const auto targetCrc =
            crc32(0, reinterpret_cast<const Bytef*>(target->data()), static_cast<uInt>(target->size()));
        fuzz::check(targetCrc == crc, "the target has the CRC asked for");
    }
    return 0;
}
