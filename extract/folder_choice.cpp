#include "extract/folder_choice.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "extract/folder_layout.h"

namespace {

std::optional<std::string> resolved(const char* path)
{
    if (path == nullptr || *path == '\0')
        return std::nullopt;
    char buffer[PATH_MAX];
    if (::realpath(path, buffer) == nullptr)
        return std::nullopt;
    return std::string(buffer);
}

std::optional<std::string> homeFolder()
{
    if (auto home = resolved(std::getenv("HOME")))
        return home;
    const passwd* user = ::getpwuid(::geteuid());
    return resolved(user != nullptr ? user->pw_dir : nullptr);
}

}  // namespace

std::optional<std::string> whyFolderIsRefused(const std::string& folder)
{
    const std::optional<std::string> chosen = resolved(folder.c_str());
    if (!chosen)
        return std::nullopt;  // a folder that does not exist is reported when installing fails
    if (*chosen == "/" || *chosen == homeFolder())
        return std::string(folder_layout::refusedFolderMessagePrefix) + folder + "\n" +
               std::string(folder_layout::refusedFolderAdvice);
    return std::nullopt;
}
