#include "archiver/rar4_names.h"

#include <sys/stat.h>

#include <algorithm>

#include "archiver/rar4_blocks.h"
#include "common/rar_format.h"
#include "common/text_encoding.h"

namespace archiver {

namespace {

namespace rar4 = common::rar::rar4;

// Bounds on the walk: the names are looked at before the first byte is extracted, so a set of
// many volumes or an archive of nothing but headers must not hold the extraction up for long.
constexpr unsigned volumeLimit = 1000;
constexpr std::size_t headerLimit = 1'000'000;

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

std::string withForwardSlashes(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string gb18030WithForwardSlashes(std::string name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x81 && byte <= 0xFE)
            ++i;  // a lead byte: the next one belongs to the character, whatever it is
        else if (byte == '\\')
            name[i] = '/';
    }
    return name;
}

std::map<std::string, std::string> rar4NamesInGb18030(const std::string& firstVolumePath)
{
    std::map<std::string, std::string> eightBitNames;
    bool anyNotUtf8 = false;
    std::size_t headers = 0;
    std::string path = firstVolumePath;
    for (unsigned volumeIndex = 0; volumeIndex < volumeLimit && headers < headerLimit; ++volumeIndex) {
        if (volumeIndex > 0) {
            const auto later = common::rar::laterVolumeName(firstVolumePath, volumeIndex);
            if (!later || !exists(*later))
                break;
            path = *later;
        }
        const Rar4Volume volume(path);
        volume.forEachFileHeader([&](const Rar4FileHeader& file) {
            if ((file.flags & rar4::fileUnicodeName) == 0 && file.nameSize > 0) {
                std::string name(file.nameSize, '\0');
                if (volume.read(file.namePosition, name.data(), name.size())) {
                    anyNotUtf8 = anyNotUtf8 || !common::isValidUtf8(name);
                    eightBitNames.emplace(withForwardSlashes(name), gb18030WithForwardSlashes(name));
                }
            }
            return ++headers < headerLimit;
        });
        if (!volume.isPartOfSet())
            break;
    }
    if (!anyNotUtf8)
        eightBitNames.clear();
    return eightBitNames;
}

}  // namespace archiver
