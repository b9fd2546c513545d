/*
 * Maps the path of any volume of a multi-volume RAR set to its first volume's path, judging only
 * the name after the last '/'. The ".partN.rar" form is tried first, and the ".rNN" form only when
 * that fails; a name matching neither gives nullopt.
 */
#include "archiver/rar_volumes.h"

#include <cctype>
#include <cstddef>

namespace archiver {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only the text side is lowercased, so suffix must be passed in lowercase.
bool endsWithNoCase(const std::string& text, std::size_t end, const std::string& suffix) {
    if (end < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (lower(text[end - suffix.size() + i]) != suffix[i]) return false;
    }
    return true;
}

// "x.partN.rar": N keeps its width, the last digit becomes 1 and the others 0.
std::optional<std::string> firstOfNewScheme(const std::string& path, std::size_t nameStart) {
    if (!endsWithNoCase(path, path.size(), ".rar")) return std::nullopt;
    const std::size_t digitsEnd = path.size() - 4;
    std::size_t digitsStart = digitsEnd;
    while (digitsStart > nameStart && isDigit(path[digitsStart - 1])) --digitsStart;
    if (digitsStart == digitsEnd || !endsWithNoCase(path, digitsStart, ".part")) return std::nullopt;
    std::string first = path;
    for (std::size_t i = digitsStart; i < digitsEnd; ++i) first[i] = '0';
    // Example: "x.part0012.rar" becomes "x.part0001.rar".
    first[digitsEnd - 1] = '1';
    return first;
}

// "x.r00", "x.r01", ... "x.r99", "x.s00", ...: the set starts with "x.rar".
std::optional<std::string> firstOfOldScheme(const std::string& path, std::size_t nameStart) {
    // The name itself needs at least four characters, as in ".r00".
    if (path.size() < nameStart + 4) return std::nullopt;
    const std::size_t dot = path.size() - 4;
    const char letter = path[dot + 1];
    if (path[dot] != '.' || lower(letter) < 'r' || lower(letter) > 'z' || !isDigit(path[dot + 2]) ||
        !isDigit(path[dot + 3])) {
        return std::nullopt;
    }
    // The letter's case picks the extension: "X.S12" gives "X.RAR".
    const bool upper = letter >= 'A' && letter <= 'Z';
    return path.substr(0, dot) + (upper ? ".RAR" : ".rar");
}

}  // namespace

std::optional<std::string> firstRarVolumeName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (auto first = firstOfNewScheme(path, nameStart)) return first;
    return firstOfOldScheme(path, nameStart);
}

}  // namespace archiver
