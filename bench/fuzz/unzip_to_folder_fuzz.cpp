// unzipToFolder (platform/file_operations.h), the way the archiver bundle is installed, on an
// arbitrary zip. The bytes are written to a scratch zip file (with a local header in front when
// they do not start with one) and unpacked into a fresh folder, which is removed afterwards.
// Nothing may appear outside that folder, up to three levels above it, and nothing inside may be a
// link (entries are written as plain files and folders only).

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fuzz/fuzz_support.h"
#include "platform/file_operations.h"

namespace {

struct Layout {
    std::string root;  // holds input.zip and outer/
    std::string outer;
    std::string inner;
    std::string destination;  // inner/dest
};

const Layout& layout()
{
    static const Layout made = [] {
        Layout folders;
        folders.root = fuzz::makeScratchFolder("autoextract-fuzz-unzip");
        folders.outer = folders.root + "/outer";
        folders.inner = folders.outer + "/inner";
        folders.destination = folders.inner + "/dest";
        fuzz::check(::mkdir(folders.outer.c_str(), 0700) == 0 && ::mkdir(folders.inner.c_str(), 0700) == 0,
                    "the scratch layout can be made");
        return folders;
    }();
    return made;
}

// No link anywhere below folder.
void checkNoLinks(const std::string& folder)
{
    for (const std::string& name : fuzz::folderEntries(folder)) {
        const std::string path = folder + "/" + name;
        struct stat status {};
        fuzz::check(::lstat(path.c_str(), &status) == 0, "an unpacked entry can be looked at");
        fuzz::check(!S_ISLNK(status.st_mode), "no link is unpacked");
        fuzz::check((status.st_mode & (S_ISUID | S_ISGID)) == 0, "no set-ID bit is unpacked");
        if (S_ISDIR(status.st_mode))
            checkNoLinks(path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Layout& folders = layout();
    constexpr std::string_view localHeader("PK\x03\x04", 4);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string zip;
    if (input.substr(0, localHeader.size()) != localHeader)
        zip = localHeader;
    zip += input;
    const std::string zipPath = folders.root + "/input.zip";
    fuzz::writeWholeFile(zipPath, zip.data(), zip.size());

    const int result = unzipToFolder(zipPath, folders.destination);
    fuzz::check(result == 0 || result == 1, "an existing zip is unpacked or refused");

    fuzz::check(fuzz::folderEntries(folders.root) == std::vector<std::string>{"input.zip", "outer"},
                "nothing appears beside the zip");
    fuzz::check(fuzz::folderEntries(folders.outer) == std::vector<std::string>{"inner"},
                "nothing appears two levels up");
    fuzz::check(fuzz::folderEntries(folders.inner) == std::vector<std::string>{"dest"},
                "nothing appears beside the destination");
    fuzz::check(fuzz::readWholeFile(zipPath) == zip, "the zip stays as it was");
    checkNoLinks(folders.destination);
    fuzz::removeTree(folders.destination);
    return 0;
}
