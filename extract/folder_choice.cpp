#include "extract/folder_choice.h"

#include "extract/folder_layout.h"
#include "platform/folder_names.h"

std::optional<std::string> whyFolderIsRefused(const std::string& folder)
{
    const std::optional<std::string> chosen = canonicalPath(folder);
    if (!chosen)
        return std::nullopt;  // a folder that does not exist is reported when installing fails
    if (isFileSystemRoot(*chosen) || *chosen == homeFolder())
        return std::string(folder_layout::refusedFolderMessagePrefix) + folder + "\n" +
               std::string(folder_layout::refusedFolderAdvice);
    return std::nullopt;
}
