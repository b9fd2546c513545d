/*
 * Lists the names in one folder on Windows through the wide find functions, turning each name into
 * UTF-8.
 */
#include "tests/support/folder_listing.h"

#include <windows.h>

#include <algorithm>

#include "common/windows/wide_text.h"

using common::utf8Text;
using common::widePath;

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE listing = ::FindFirstFileW((widePath(folder) + L"\\*").c_str(), &found);
    // A missing or unreadable folder gives an empty list.
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8Text(name));
    } while (::FindNextFileW(listing, &found) != 0);
    ::FindClose(listing);
    // Sorted by UTF-8 bytes, like the POSIX listing, so expected lists compare alike on both.
    std::sort(names.begin(), names.end());
    return names;
}
