// The 8-bit names of an arbitrary RAR 1.5-4 volume (rar4EightBitNames), and the turning of a name's
// separators in each code page (storedWithForwardSlashes) on the input itself. The input gets the RAR 4
// signature in front when it does not start with it. Each name found must be the one the library
// hands out once every "\" byte is turned; turning separators changes no byte but a "\" into a "/",
// and keeps each "\" that ends a two-byte character.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "archiver/rar4_names.h"
#include "bench/fuzz/fuzz_support.h"
#include "common/rar_format.h"
#include "common/unique_fd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    for (const auto encoding : {common::NameEncoding::Gb18030, common::NameEncoding::Big5,
                                common::NameEncoding::ShiftJis, common::NameEncoding::Cp949}) {
        const std::string turned = archiver::storedWithForwardSlashes(input, encoding);
        fuzz::check(turned.size() == input.size(), "turning separators keeps the length");
        for (std::size_t i = 0; i < input.size(); ++i) {
            fuzz::check(turned[i] == input[i] || (input[i] == '\\' && turned[i] == '/'), "only separators are turned");
        }
        fuzz::check(archiver::withForwardSlashes(turned) == archiver::withForwardSlashes(input),
                    "the library's form of a turned name is the library's form of the name");
    }

    const std::string signature(reinterpret_cast<const char*>(common::rar::rar4Signature.data()),
                                common::rar::rar4Signature.size());
    const std::string volume = input.rfind(signature, 0) == 0 ? input : signature + input;
    common::UniqueFd file(::memfd_create("rar4-volume", MFD_CLOEXEC));
    fuzz::check(file.valid() && common::writeAll(file.get(), volume.data(), volume.size()),
                "the volume goes into a memory file");
    const std::string path = "/proc/self/fd/" + std::to_string(file.get());
    for (const auto& [libraryName, storedName] : archiver::rar4EightBitNames(path).names) {
        fuzz::check(archiver::withForwardSlashes(storedName) == libraryName,
                    "a stored name is found by the library's form of it");
    }
    return 0;
}
