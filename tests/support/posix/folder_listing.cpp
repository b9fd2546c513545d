/*
 * Lists the names in one folder, sorted, so tests can compare them with expected lists.
 */
#include "tests/support/folder_listing.h"

#include <algorithm>
#include <filesystem>

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code form, a missing or unreadable folder gives an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
