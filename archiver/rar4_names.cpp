#include "archiver/rar4_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "archiver/rar4_blocks.h"
#include "common/name_encoding_choice.h"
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

std::string storedWithForwardSlashes(std::string name, common::NameEncoding encoding)
{
    for (std::size_t i = 0; i < name.size();) {
        // A byte that starts no character stands for itself: the next one may still be a separator.
        const std::size_t length = std::max<std::size_t>(common::characterLength(name, i, encoding), 1);
        if (length == 1 && name[i] == '\\')
            name[i] = '/';
        i += length;
    }
    return name;
}

Rar4EightBitNames rar4EightBitNames(const std::string& firstVolumePath)
{
    Rar4EightBitNames eightBit;
    // Library names that two stored names share: which one an entry has is not known, so neither
    // replaces the library's.
    std::set<std::string> ambiguous;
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
                    const auto [known, added] = eightBit.names.emplace(rar4LibraryName(name), name);
                    if (!added && known->second != name)
                        ambiguous.insert(known->first);
                }
            }
            return ++headers < headerLimit;
        });
        if (!volume.isPartOfSet())
            break;
    }
    std::vector<std::string_view> storedNames;
    for (const auto& [libraryName, storedName] : eightBit.names)
        storedNames.push_back(storedName);
    eightBit.encoding = common::nameEncodingOf(storedNames);
    if (eightBit.encoding == common::NameEncoding::Utf8)
        eightBit.names.clear();
    for (const std::string& libraryName : ambiguous)
        eightBit.names.erase(libraryName);
    for (auto& [libraryName, storedName] : eightBit.names)
        storedName = storedWithForwardSlashes(std::move(storedName), eightBit.encoding);
    return eightBit;
}

}  // namespace archiver
