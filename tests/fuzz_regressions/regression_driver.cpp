// The main of the fuzz targets when they are built as regression tests: every file of the folders
// named on the command line goes to LLVMFuzzerTestOneInput once, in name order. A target's checks
// abort on a failure; a folder that cannot be read, or no input at all, fails the test as well.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string folder = argv[i];
        const std::vector<std::string> names = fuzz::folderEntries(folder);
        if (names.empty()) {
            std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], folder.c_str());
            return 1;
        }
        for (const std::string& name : names) {
            const std::string input = fuzz::readWholeFile(folder + "/" + name);
            std::fprintf(stderr, "%s: %s (%zu bytes)\n", argv[0], (folder + "/" + name).c_str(), input.size());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
            ++inputs;
        }
    }
    std::fprintf(stderr, "%s: %zu inputs passed\n", argv[0], inputs);
    return inputs > 0 ? 0 : 1;
}
