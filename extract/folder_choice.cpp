#include "extract/folder_choice.h"

#include <optional>

#include "platform/folder_names.h"

bool folderIsRefused(const std::string& folder)
{
    const std::optional<std::string> chosen = canonicalPath(folder);
    return chosen && (isFileSystemRoot(*chosen) || *chosen == homeFolder());
}
