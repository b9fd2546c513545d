/*
 * Refuses a folder by comparing its canonical path with the root and the home folder. It finds
 * where a picker opens by walking an absolute typed path up one name at a time until an existing
 * folder is met. Separators and absoluteness follow the platform.
 */
#include "extract/folder_choice.h"

#include <cctype>
#include <optional>

#include "platform/file_status.h"
#include "platform/folder_names.h"

bool folderIsRefused(const std::string& folder)
{
    const std::optional<std::string> chosen = canonicalPath(folder);
    return chosen && (isFileSystemRoot(*chosen) || *chosen == homeFolder());
}

namespace {

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool isAbsolute(const std::string& path)
{
#ifdef _WIN32
    const bool drive =
        path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && isSeparator(path[2]);
    return drive || (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
#else
    return !path.empty() && path[0] == '/';
#endif
}

}  // namespace

std::string nearestExistingFolder(const std::string& typed)
{
    if (!isAbsolute(typed))
        return {};
    std::string path = typed;
    while (!path.empty()) {
        const std::optional<FileStatus> status = fileStatus(path);
        if (status && status->isFolder)
            return path;
        // One name up: the separators at the end go first, then the last name.
        std::size_t end = path.size();
        while (end > 0 && isSeparator(path[end - 1]))
            --end;
        while (end > 0 && !isSeparator(path[end - 1]))
            --end;
        // Nothing is left to cut: for a missing drive "Q:\" both loops bring end down to 0, so the
        // result is "".
        if (end == 0)
            break;
        // Keep a root's own separator ("/", "C:\\"); drop it elsewhere.
        std::size_t keep = end;
        while (keep > 1 && isSeparator(path[keep - 1]) && isSeparator(path[keep - 2]))
            --keep;
        // "/a/b" cuts to end 3 and becomes "/a". "/a" cuts to end 1, a root, and becomes "/".
        // "C:\x" keeps "C:\".
        const bool atRoot = keep == 1 || (keep == 3 && path[1] == ':');
        path.resize(atRoot ? keep : keep - 1);
    }
    return {};
}
