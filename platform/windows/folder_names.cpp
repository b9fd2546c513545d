// Canonical paths, the profile folder and file system roots, on Windows.

#include <windows.h>

#include <algorithm>

#include "common/windows/wide_text.h"
#include "platform/folder_names.h"
#include "platform/windows/final_path.h"
#include "platform/windows/unique_handle.h"

using common::utf8Text;
using common::widePath;

std::optional<std::string> canonicalPath(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    // Only attributes are asked for and every sharing mode is allowed, so the open disturbs
    // nobody; backup semantics lets folders open, and links are followed to where they lead.
    UniqueHandle file{::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    // A failed open leaves an invalid handle, for which finalPathOf gives nullopt, so that case
    // ends here too.
    const std::optional<std::wstring> final = finalPathOf(file.get());
    if (!final)
        return std::nullopt;
    std::string canonical = utf8Text(*final);
    std::replace(canonical.begin(), canonical.end(), '\\', '/');
    // "C:/" keeps its separator: "C:" alone would mean the drive's current folder.
    if (canonical.size() > 3 && canonical.back() == '/')
        canonical.pop_back();
    return canonical;
}

std::optional<std::string> homeFolder()
{
    wchar_t profile[32768];
    // On success the length excludes the terminating null; when the buffer is too short it is the
    // size needed, which the check below rejects.
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", profile, sizeof profile / sizeof profile[0]);
    if (length == 0 || length >= sizeof profile / sizeof profile[0])
        return std::nullopt;
    return canonicalPath(utf8Text(std::wstring_view(profile, length)));
}

// Expects the forward-slash spelling that canonicalPath gives.
bool isFileSystemRoot(const std::string& canonical)
{
    // A drive: "C:" or "C:/".
    if ((canonical.size() == 2 || (canonical.size() == 3 && canonical[2] == '/')) && canonical[1] == ':')
        return true;
    // A share: "//server/share", with or without the closing "/".
    if (canonical.rfind("//", 0) != 0)
        return false;
    // "//srv/share/" leaves "srv/share": the slash at 3 has text after it and no second slash
    // follows, so true; "//srv" and "//srv/share/x" give false.
    std::string rest = canonical.substr(2);
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    const std::size_t slash = rest.find('/');
    return slash != std::string::npos && slash > 0 && slash + 1 < rest.size() &&
           rest.find('/', slash + 1) == std::string::npos;
}
