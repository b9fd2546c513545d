/*
 * Turns raw ZIP entry names into UTF-8, and into lists of components that stay inside the
 * destination, resolving "." and ".." on the text alone without looking at the disk.
 */
#include "platform/zip_entry_paths.h"

#include "common/text_encoding.h"
#include "common/zip_format.h"

std::string entryNameAsUtf8(const std::string& raw, unsigned long flags)
{
    return (flags & common::zip::nameIsUtf8Flag) != 0 ? raw : common::nameAsUtf8(raw);
}

EntryPath resolveEntryName(std::string_view name)
{
    EntryPath path;
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return path;
    // Any name whose second character is ':' is refused, for example "C:x" but also "a:b".
    if (name.size() >= 2 && name[1] == ':')
        return path;
    std::size_t start = 0;
    // The loop runs once more after the last separator so the final component is taken. For
    // example, "a/./b/../c" gives [a, c], "a/.." gives a valid empty list, and "../x" stops as
    // invalid at its first "..".
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view component = name.substr(start, end - start);
        if (component == "..") {
            if (path.components.empty())
                return path;
            path.components.pop_back();
        } else if (!component.empty() && component != ".") {
            path.components.emplace_back(component);
        }
        start = end + 1;
    }
    path.valid = true;
    return path;
}
