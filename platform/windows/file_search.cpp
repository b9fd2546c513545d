// The folder listing of findFile on Windows (file_search_handout.cpp hands the names out): the
// folder is listed once with FindFirstFileExW, the names are matched and sorted as on every system
// (wildcard_matching.h).

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "common/windows/wide_text.h"
#include "platform/file_operations.h"
#include "platform/temporary_names.h"
#include "platform/file_search_handout.h"
#include "platform/wildcard_matching.h"
#include "platform/windows/unique_handle.h"

using common::utf8Text;
using common::widePath;

namespace {

struct FindCloser {
    void operator()(HANDLE search) const { ::FindClose(search); }
};

// A link (a reparse point) counts as a file only when what it leads to opens as a file: links to
// folders and links that lead nowhere are passed over.
bool linkLeadsToFile(const std::wstring& path)
{
    const UniqueHandle target{::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    BY_HANDLE_FILE_INFORMATION information{};
    return target && ::GetFileInformationByHandle(target.get(), &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::vector<std::string> matchingFiles(const std::string& folder, std::string_view wildcard)
{
    std::vector<std::string> names;
    const std::wstring folderPath = widePath(folder);
    // Every name is listed ("*") and matched here: Windows' own wildcard would also match the short
    // 8.3 names ("ABCDEF~1.ZIP") and treats "<", ">" and '"' as wildcards too.
    WIN32_FIND_DATAW found{};
    const HANDLE first = ::FindFirstFileExW((folderPath + L"\\*").c_str(), FindExInfoBasic, &found,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE)
        return names;
    const std::unique_ptr<void, FindCloser> listing{first};
    do {
        const std::wstring_view wideName = found.cFileName;
        if (wideName == L"." || wideName == L"..")
            continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const std::string name = utf8Text(wideName);
        if (!wildcardMatches(wildcard, name))
            continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            !linkLeadsToFile(folderPath + L"\\" + std::wstring(wideName)))
            continue;
        names.push_back(name);
    } while (::FindNextFileW(first, &found) != 0);
    std::sort(names.begin(), names.end(), comesBefore);
    return names;
}
