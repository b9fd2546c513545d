// Stored names on their way to paths: nameAsUtf8 / isValidUtf8 (common/text_encoding.h), then
// cleanName, numberedName and joinPath (archiver/name_cleaning.h).
//   - nameAsUtf8 always gives valid UTF-8, and keeps a name that already is;
//   - a cleaned component is never "", "." or ".." and holds no "/" or "\";
//   - cleaning the joined components again changes at most the first (a drive letter);
//   - a numbered component is still a safe component.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archiver/name_cleaning.h"
#include "bench/fuzz/fuzz_support.h"
#include "common/text_encoding.h"

namespace {

void checkComponent(const std::string& component)
{
    fuzz::check(!component.empty() && component != "." && component != "..", "a component is a name");
    fuzz::check(component.find_first_of("/\\") == std::string::npos, "a component holds no separator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string name = common::nameAsUtf8(raw);
    fuzz::check(common::isValidUtf8(name), "nameAsUtf8 gives valid UTF-8");
    if (common::isValidUtf8(raw))
        fuzz::check(name == raw, "a UTF-8 name is kept as it is");
    else
        fuzz::check(!name.empty(), "a name that is not UTF-8 decodes to something");

    const std::vector<std::string> components = archiver::cleanName(name);
    for (const std::string& component : components)
        checkComponent(component);
    // Cleaning the joined path again keeps every component but the first, which may still lose
    // what looks like a drive letter ("/x:" gives "x:", then nothing).
    const std::vector<std::string> again = archiver::cleanName(archiver::joinPath(components));
    fuzz::check(again.size() <= components.size() && again.size() + 1 >= components.size(),
                "cleaning again drops at most the first component");
    for (std::size_t i = 1; i <= again.size(); ++i) {
        checkComponent(again[again.size() - i]);
        if (i < components.size())
            fuzz::check(again[again.size() - i] == components[components.size() - i], "cleaning again keeps the rest");
    }

    // The raw bytes as well: the writer cleans names of every origin.
    for (const std::string& component : archiver::cleanName(std::string(raw)))
        checkComponent(component);

    if (!components.empty()) {
        const unsigned number = size == 0 ? 1 : 1 + data[0];
        const std::string numbered = archiver::numberedName(components.back(), number);
        checkComponent(numbered);
        fuzz::check(numbered.find("(" + std::to_string(number) + ")") != std::string::npos,
                    "the number is in the name");
        fuzz::check(numbered.size() == components.back().size() + 2 + std::to_string(number).size(),
                    "only the number is added");
    }
    return 0;
}
