// The folder listing of findFile on POSIX systems (file_search_handout.cpp hands the names out): the
// folder is read once, the matching files are sorted without regard to letter case.

#include "platform/file_operations.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/unique_fd.h"
#include "platform/temporary_names.h"
#include "platform/file_search_handout.h"
#include "platform/wildcard_matching.h"

using common::UniqueFd;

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

}  // namespace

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
