#pragma once
// A UTF-8 path as a std::filesystem::path, for the standard library's file streams. A narrow
// std::string would be read in the system's code page on Windows, where every name outside it is
// lost; from char8_t the path is converted as UTF-8 everywhere.

#include <filesystem>
#include <string>

inline std::filesystem::path fileSystemPath(const std::string& utf8Path)
{
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}
