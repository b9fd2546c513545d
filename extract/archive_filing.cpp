#include "extract/archive_filing.h"

#include <optional>

#include "common/numbered_name.h"
#include "platform/file_operations.h"
#include "platform/file_status.h"

namespace {

// Far more than anyone files under one name; past it the name counts as taken.
constexpr unsigned maximumStorageNumber = 100000;

// The number every name of the set can take in storageFolder: 0 when the names are free as they are.
std::optional<unsigned> freeNumber(const std::string& storageFolder, const std::vector<std::string>& names)
{
    for (unsigned number = 0; number <= maximumStorageNumber; ++number) {
        bool free = true;
        for (const std::string& name : names)
            free =
                free && !pathIsTaken(storageFolder + "/" + (number == 0 ? name : common::numberedName(name, number)));
        if (free)
            return number;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> fileIntoStorage(const std::string& folder, const std::string& storageFolder,
                                           const std::string& name, const std::vector<std::string>& laterVolumes)
{
    std::vector<std::string> names = {name};
    names.insert(names.end(), laterVolumes.begin(), laterVolumes.end());
    const std::optional<unsigned> number = freeNumber(storageFolder, names);
    if (!number)
        return std::nullopt;
    auto storedName = [&](const std::string& original) {
        return *number == 0 ? original : common::numberedName(original, *number);
    };
    if (!moveFile(folder + "/" + name, storageFolder + "/" + storedName(name)))
        return std::nullopt;
    for (const std::string& volume : laterVolumes)
        moveFile(folder + "/" + volume, storageFolder + "/" + storedName(volume));
    return storedName(name);
}
