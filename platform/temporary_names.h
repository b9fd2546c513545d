#pragma once
// Names for files that are written beside their final place, and the split of a path into
// folder and name (internal to the platform library).

#include <string>
#include <utility>

// A hidden file name, marked as ours, for a file that is written completely in the folder where it
// belongs and only then renamed into place. Each call gives a different name (the caller creates it
// with O_EXCL and asks again on a clash). Short, so that it fits wherever the final name fits.
std::string temporaryFileName();

// The folder part and the last component of a path ("a/b/c" -> "a/b", "c"; "c" -> ".", "c").
std::pair<std::string, std::string> splitLastComponent(const std::string& path);
