#include "common/rar_format.h"

#include <cstdio>

namespace common::rar {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text[0, end) ends with suffix, ASCII letters compared without regard to case.
bool endsWithNoCase(std::string_view text, std::size_t end, std::string_view suffix)
{
    if (end < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (lowerAscii(text[end - suffix.size() + i]) != suffix[i])
            return false;
    return true;
}

std::size_t nameStart(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// "x.r00", "x.r01", ... "x.r99", "x.s00", ...: the set starts with "x.rar".
std::optional<std::string> firstOfOldScheme(const std::string& path)
{
    if (path.size() < nameStart(path) + 4)
        return std::nullopt;
    const std::size_t dot = path.size() - 4;
    const char letter = path[dot + 1];
    if (path[dot] != '.' || lowerAscii(letter) < 'r' || lowerAscii(letter) > 'z' || !isDigit(path[dot + 2]) ||
        !isDigit(path[dot + 3]))
        return std::nullopt;
    const bool upper = letter >= 'A' && letter <= 'Z';
    return path.substr(0, dot) + (upper ? ".RAR" : ".rar");
}

// The decimal number digits plus step, written with at least as many digits (the leading zeros
// stay). Done digit by digit: a name may carry more digits than any integer type holds.
std::string plusDecimal(std::string digits, unsigned step)
{
    unsigned carry = step;
    for (std::size_t i = digits.size(); i-- > 0 && carry != 0;) {
        const unsigned sum = static_cast<unsigned>(digits[i] - '0') + carry % 10;
        digits[i] = static_cast<char>('0' + sum % 10);
        carry = carry / 10 + sum / 10;
    }
    return carry == 0 ? digits : std::to_string(carry) + digits;
}

}  // namespace

std::optional<PartName> splitPartName(std::string_view name)
{
    const std::size_t start = nameStart(name);
    if (!endsWithNoCase(name, name.size(), ".rar"))
        return std::nullopt;
    const std::size_t digitsEnd = name.size() - 4;
    std::size_t digitsBegin = digitsEnd;
    while (digitsBegin > start && isDigit(name[digitsBegin - 1]))
        --digitsBegin;
    if (digitsBegin == digitsEnd || !endsWithNoCase(name, digitsBegin, ".part"))
        return std::nullopt;
    return PartName{std::string(name.substr(0, digitsBegin)),
                    std::string(name.substr(digitsBegin, digitsEnd - digitsBegin)),
                    std::string(name.substr(digitsEnd))};
}

std::optional<std::string> firstVolumeName(const std::string& path)
{
    if (auto part = splitPartName(path)) {
        // The number keeps its width: its last digit becomes 1 and the others 0.
        std::string digits(part->digits.size(), '0');
        digits.back() = '1';
        return part->prefix + digits + part->suffix;
    }
    return firstOfOldScheme(path);
}

std::optional<std::string> laterVolumeName(const std::string& firstName, unsigned step)
{
    if (const auto part = splitPartName(firstName)) {
        return part->prefix + plusDecimal(part->digits, step) + part->suffix;
    }
    if (step == 0 || !endsWithNoCase(firstName, firstName.size(), ".rar"))
        return std::nullopt;
    const unsigned index = step - 1;
    const unsigned letterIndex = index / 100;
    if (letterIndex > 'z' - 'r')
        return std::nullopt;
    const bool upper = firstName[firstName.size() - 3] == 'R';
    const char letter = static_cast<char>((upper ? 'R' : 'r') + letterIndex);
    char extension[8];
    std::snprintf(extension, sizeof extension, "%c%02u", letter, index % 100);
    return firstName.substr(0, firstName.size() - 3) + extension;
}

}  // namespace common::rar
