/*
 * Resolves paths with realpath, finds the home folder from HOME or else from the password database
 * for the effective user, and treats only "/" as a root.
 */
#include "platform/folder_names.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

std::optional<std::string> canonicalPath(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
        return std::nullopt;
    return std::string(buffer);
}

std::optional<std::string> homeFolder()
{
    // An empty or unresolvable HOME falls through to the account's entry.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        if (auto resolved = canonicalPath(home))
            return resolved;
    const passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr || user->pw_dir == nullptr)
        return std::nullopt;
    return canonicalPath(user->pw_dir);
}

bool isFileSystemRoot(const std::string& canonical)
{
    return canonical == "/";
}
