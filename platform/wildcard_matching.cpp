// The wildcard and the order of the names findFile hands out, the same on every system.

#include "platform/wildcard_matching.h"

#include <algorithm>

namespace {

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Length of the UTF-8 character that starts at text[0], so that "?" stands for one whole character.
// A stray byte counts as one character.
std::size_t characterLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xF8)
        return 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    if (length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

}  // namespace

// "*" matches any run of characters, "?" any one character, everything else itself with ASCII
// letters compared without regard to case (Chinese letters have no case). No other character is
// special: "[" is an ordinary character in a downloaded file's name.
bool wildcardMatches(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name.substr(n));
            continue;
        }
        if (p < pattern.size() && upperAscii(pattern[p]) == upperAscii(name[n])) {
            ++p;
            ++n;
            continue;
        }
        if (starPattern == std::string_view::npos)
            return false;
        // Let the last "*" swallow one more character and try again from there.
        starName += characterLength(name.substr(starName));
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Archives are handled in the order users see in a case-insensitive listing: names compared as if
// upper-cased, so "a.part1.rar" comes before "A.PART2.rar"; ties broken by the exact bytes so the
// order never depends on how the folder happened to be read.
bool comesBefore(const std::string& left, const std::string& right)
{
    const auto folded = [](unsigned char c) { return static_cast<unsigned char>(upperAscii(static_cast<char>(c))); };
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto l = folded(static_cast<unsigned char>(left[i]));
        const auto r = folded(static_cast<unsigned char>(right[i]));
        if (l != r)
            return l < r;
    }
    if (left.size() != right.size())
        return left.size() < right.size();
    return left < right;
}
