#pragma once
// The name a file gets when its own is taken: the number goes before the extension, which starts at
// the last "." ("a.tar.gz", 1 → "a.tar(1).gz"; "README", 2 → "README(2)"; ".bashrc", 1 → "(1).bashrc").
// The archiver's -or and the filing of archives into storage use the same rule.

#include <string>

namespace common {

inline std::string numberedName(const std::string& name, unsigned number)
{
    const std::string suffix = "(" + std::to_string(number) + ")";
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// A folder's: the number goes at the end, for a folder has no extension ("v1.2", 1 → "v1.2(1)",
// not "v1(1).2"). The archiver's own folder for an archive (-own:) is numbered this way.
inline std::string numberedFolderName(const std::string& name, unsigned number)
{
    return name + "(" + std::to_string(number) + ")";
}

}  // namespace common
