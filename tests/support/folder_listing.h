#pragma once
// What a folder holds, as the tests of both systems look at it.

#include <string>
#include <vector>

// Names in the folder (without "." and ".."), sorted by their bytes; on Windows the folder and the
// names are UTF-8.
std::vector<std::string> namesIn(const std::string& folder);
