#include "archiver/windows_names.h"

#include <array>
#include <string_view>

namespace archiver {

namespace {

bool isForbidden(unsigned char c)
{
    return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

std::string upperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool isDeviceName(std::string_view stem)
{
    static const std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    const std::string upper = upperCase(stem);
    for (const auto name : plain)
        if (upper == name)
            return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    const std::string_view number = std::string_view(upper).substr(3);
    // 1 to 9, and the superscripts ¹ ² ³ (UTF-8 C2 B9, C2 B2, C2 B3), which Windows takes as digits here.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::string windowsSafeName(const std::string& component)
{
    std::string name = component;
    for (char& c : name)
        if (isForbidden(static_cast<unsigned char>(c)))
            c = '_';
    for (std::size_t end = name.size(); end > 0 && (name[end - 1] == '.' || name[end - 1] == ' '); --end)
        name[end - 1] = '_';
    // Windows looks at the part before the first dot, blanks at its end left out.
    std::string_view stem = std::string_view(name).substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    if (isDeviceName(stem))
        name.insert(0, "_");
    return name;
}

}  // namespace archiver
