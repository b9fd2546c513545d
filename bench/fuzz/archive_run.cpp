/*
 * Builds an archive file from one fuzz input as an ArchiveShape describes, runs runExtraction on
 * it in this process, and then checks that the run changed nothing outside the destination folder.
 * layout() makes the scratch folders once per process, and every call reuses them. Each call ends
 * by removing the destination, so the three folders above it hold only their one known entry when
 * the next input is checked.
 */
#include "bench/fuzz/archive_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <vector>

#include "archiver/extraction_run.h"
#include "archiver/staging.h"
#include "bench/fuzz/fuzz_support.h"

namespace fuzz {

namespace {

// The scratch layout: root/<archive>, root/outer/inner/dest. An entry that climbs out of dest, one
// level or three, shows up in a folder whose content is known.
struct Layout {
    std::string root;
    std::string outer;
    std::string inner;
    std::string destination;
};

const Layout& layout()
{
    // The lambda runs once, on the first call, so the locale is set before any extraction.
    static const Layout made = [] {
        // Names are UTF-8 whatever the environment says, as in the archiver's main.
        if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
            std::setlocale(LC_CTYPE, "en_US.UTF-8");
        Layout folders;
        folders.root = makeScratchFolder("autoextract-fuzz-archive");
        folders.outer = folders.root + "/outer";
        folders.inner = folders.outer + "/inner";
        folders.destination = folders.inner + "/dest";
        check(::mkdir(folders.outer.c_str(), 0700) == 0 && ::mkdir(folders.inner.c_str(), 0700) == 0,
              "the scratch layout can be made");
        return folders;
    }();
    return made;
}

}  // namespace

void extractArchiveInput(const std::uint8_t* data, std::size_t size, const ArchiveShape& shape)
{
    const Layout& folders = layout();
    // The signature is compared with the raw input, not with the zero prefix, so it lands after
    // the zeros.
    std::string archive(shape.zeroPrefix, '\0');
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.substr(0, shape.signature.size()) != shape.signature)
        archive += shape.signature;
    archive += input;
    if (shape.blockSize != 0) {
        // For example, blockSize 2048, minimumSize 32768 and a 5000-byte archive give (32768 +
        // 2047) / 2048 = 16 blocks, so 32768 bytes; a 40000-byte archive gives 20 blocks, so 40960
        // bytes.
        const std::size_t blocks =
            (std::max(archive.size(), shape.minimumSize) + shape.blockSize - 1) / shape.blockSize;
        archive.resize(blocks * shape.blockSize, '\0');
    }
    const std::string archivePath = folders.root + "/" + shape.fileName;
    writeWholeFile(archivePath, archive.data(), archive.size());

    archiver::Options options;
    options.archivePath = archivePath;
    options.destination = folders.destination + "/";
    options.destinationMarkedAsFolder = true;
    // The switches change the writer's paths; taking them from the size keeps each input's run the same.
    options.renameOnCollision = (size & 1) != 0;
    options.excludeReadOnly = (size & 2) != 0;
    if (!shape.password.empty())
        options.password = std::string(shape.password);
    archiver::ProblemLog log("autoextract-archiver");
    archiver::runExtraction(options, log);

    std::vector<std::string> besideArchive{"outer", shape.fileName};
    // folderEntries returns sorted names, and shape.fileName may sort before or after "outer".
    std::sort(besideArchive.begin(), besideArchive.end());
    check(folderEntries(folders.root) == besideArchive, "nothing appears beside the archive");
    check(folderEntries(folders.outer) == std::vector<std::string>{"inner"}, "nothing appears two levels up");
    check(folderEntries(folders.inner) == std::vector<std::string>{"dest"}, "nothing appears beside the destination");
    check(readWholeFile(archivePath) == archive, "the archive stays as it was");
    const std::vector<std::string> extracted = folderEntries(folders.destination);
    // The staging name comes from this process's id because the extraction runs in this process.
    check(std::find(extracted.begin(), extracted.end(), archiver::stagingFolderName(::getpid())) == extracted.end(),
          "no staging folder remains");
    removeTree(folders.destination);
}

}  // namespace fuzz
