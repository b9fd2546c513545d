/*
 * Derives a name from an archive's file name. A split part's number goes first when .7z or .zip
 * precedes it, then the last extension, then a .partN volume marker on RAR names. All endings are
 * compared without case.
 */
#include "extract/own_folder_name.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool allDigits(std::string_view text)
{
    // An empty extension, as in "x.7z.", is not a part number.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What follows the last "." of name; nothing when there is no ".".
std::string_view extensionOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view withoutExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

std::string ownFolderName(const std::string& archiveName)
{
    // "x.7z.001" gives "x", while "x.001" only loses "001" as its last extension.
    std::string_view name = archiveName;
    // x.7z.001, x.zip.001: the part's number first.
    if (allDigits(extensionOf(name)) &&
        (endsWithIgnoringCase(withoutExtension(name), ".7z") || endsWithIgnoringCase(withoutExtension(name), ".zip")))
        name = withoutExtension(name);
    // Decided before the extension goes, so only .rar names lose a volume marker. "a.part1.rar"
    // gives "a", "a.part1.zip" gives "a.part1", and "a.part.rar" keeps "a.part", since no digits
    // follow.
    const bool rar = endsWithIgnoringCase(name, ".rar");
    name = withoutExtension(name);
    // x.part1.rar: the volume's number goes too.
    if (const std::string_view part = extensionOf(name);
        rar && part.size() > 4 && endsWithIgnoringCase(part.substr(0, 4), "part") && allDigits(part.substr(4)))
        name = withoutExtension(name);
    // "...zip" would leave "..": a name that is none, which the archiver refuses.
    return name.empty() || name == "." || name == ".." ? archiveName : std::string(name);
}
