/*
 * Splits an archive's stored name into cleaned path components and joins components back into a
 * forward-slash path; the components cleanName returns are what joinPath expects.
 */
#include "archiver/name_cleaning.h"

#include "archiver/file_system.h"

namespace archiver {

std::vector<std::string> cleanName(const std::string& decodedName)
{
    std::string name = decodedName;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.erase(0, 2);
    std::vector<std::string> components;
    std::size_t start = 0;
    // The <= lets the text after the last slash count as a component; "a/" yields an empty one,
    // skipped below.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string component = name.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".")
            continue;
        // Dropping every earlier component keeps the result below the destination: "a/../../b"
        // gives {"b"}.
        if (component == "..") {
            components.clear();
            continue;
        }
        components.push_back(nameForThisSystem(std::move(component)));
    }
    return components;
}

std::string joinPath(const std::vector<std::string>& components)
{
    std::string path;
    for (const auto& component : components) {
        if (!path.empty())
            path += '/';
        path += component;
    }
    return path;
}

}  // namespace archiver
