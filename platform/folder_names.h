#pragma once
// Telling folders apart by what they are rather than how they are spelt: the canonical spelling of a
// path, the user's home folder, and whether a folder is a file system's root. Paths are UTF-8
// joined with "/".

#include <optional>
#include <string>

// The absolute path of an existing path with every link resolved and "." and ".." gone, with "/"
// between the names; nothing when the path does not exist or cannot be resolved.
std::optional<std::string> canonicalPath(const std::string& path);

// The user's home folder (profile folder on Windows), canonical; nothing when it cannot be found.
std::optional<std::string> homeFolder();

// Whether a canonical path is the root of a file system: "/" on POSIX, a drive's or a share's root
// on Windows.
bool isFileSystemRoot(const std::string& canonical);
