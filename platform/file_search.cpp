// The wildcard search: the folder is read once when the search starts, the matching files are sorted
// without regard to letter case, and findFile hands them out one by one.

#include "platform/file_operations.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/unique_fd.h"
#include "platform/temporary_names.h"
#include "platform/wildcard_matching.h"

using common::UniqueFd;

struct FileSearch::State {
    std::vector<std::string> names;  // matching files, in the order they are handed out
    std::size_t next = 0;
};

FileSearch::FileSearch() = default;
FileSearch::~FileSearch() = default;

bool FileSearch::isOpen() const
{
    return state != nullptr;
}

namespace {

// Only files are handed out. Folders and links to folders are passed over, as are links that lead
// nowhere and special files (a FIFO named "x.zip" would block whoever tried to read it).
bool isFileEntry(int folderFd, const char* name)
{
    struct stat status {};
    if (::fstatat(folderFd, name, &status, 0) != 0)
        return false;  // follows links on purpose
    return S_ISREG(status.st_mode);
}

std::vector<std::string> matchingFiles(const std::string& folder, std::string_view wildcard)
{
    std::vector<std::string> names;
    UniqueFd folderFd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!folderFd)
        return names;
    // fdopendir takes over its own duplicate so that folderFd stays usable for fstatat.
    DIR* listing = ::fdopendir(::dup(folderFd.get()));
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!wildcardMatches(wildcard, name))
            continue;
        if (!isFileEntry(folderFd.get(), entry->d_name))
            continue;
        names.emplace_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end(), comesBefore);
    return names;
}

}  // namespace

std::string findFile(const std::string& pattern, FileSearch& search)
{
    try {
        if (!pattern.empty()) {
            closeFileSearch(search);
            const auto [folder, wildcard] = splitLastComponent(pattern);
            auto names = matchingFiles(folder, wildcard);
            if (names.empty())
                return {};
            search.state = std::make_unique<FileSearch::State>();
            search.state->names = std::move(names);
        }
        if (!search.state)
            return {};
        if (search.state->next >= search.state->names.size()) {
            closeFileSearch(search);
            return {};
        }
        return search.state->names[search.state->next++];
    } catch (const std::bad_alloc&) {
        closeFileSearch(search);
        return {};
    }
}

void closeFileSearch(FileSearch& search)
{
    search.state.reset();
}
