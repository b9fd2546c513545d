#include "extract/archive_filing.h"

#include <optional>
#include <random>

#include "common/numbered_name.h"
#include "platform/file_operations.h"
#include "platform/file_status.h"

namespace {

// Numbers drawn at random once the counted ones are taken, and how far beyond them they go: an
// archive's entries, bounded by the files one dropped archive may extract, cover a vanishing share.
constexpr int drawnNumbers = 64;
constexpr unsigned drawnRange = 1u << 30;

bool allFree(const std::string& storageFolder, const std::vector<std::string>& names, unsigned number)
{
    for (const std::string& name : names)
        if (pathIsTaken(storageFolder + "/" + (number == 0 ? name : common::numberedName(name, number))))
            return false;
    return true;
}

// The number every name of the set can take in storageFolder: 0 when the names are free as they are.
std::optional<unsigned> freeNumber(const std::string& storageFolder, const std::vector<std::string>& names,
                                   unsigned countedNumbers)
{
    for (unsigned number = 0; number <= countedNumbers; ++number)
        if (allFree(storageFolder, names, number))
            return number;
    std::random_device seed;
    std::mt19937 draw(seed());
    std::uniform_int_distribution<unsigned> beyond(countedNumbers + 1, countedNumbers + drawnRange);
    for (int attempt = 0; attempt < drawnNumbers; ++attempt)
        if (const unsigned number = beyond(draw); allFree(storageFolder, names, number))
            return number;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> fileIntoStorage(const std::string& folder, const std::string& storageFolder,
                                           const std::string& name, const std::vector<std::string>& laterVolumes,
                                           unsigned countedNumbers)
{
    std::vector<std::string> names = {name};
    names.insert(names.end(), laterVolumes.begin(), laterVolumes.end());
    const std::optional<unsigned> number = freeNumber(storageFolder, names, countedNumbers);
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
