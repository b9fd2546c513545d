// The wildcard search: the folder is read once when the search starts (matchingFiles, one per
// system), and findFile hands the matching names out one by one.

#include "platform/file_search_handout.h"

#include <memory>
#include <new>

#include "platform/file_operations.h"
#include "platform/temporary_names.h"

struct FileSearch::State {
    std::vector<std::string> names;  // matching files, in the order they are handed out
    std::size_t next = 0;
};

FileSearch::FileSearch() = default;
FileSearch::~FileSearch() = default;

bool FileSearch::isOpen() const
{
    return state != nullptr;
}

std::string findFile(const std::string& pattern, FileSearch& search)
{
    try {
        if (!pattern.empty()) {
            closeFileSearch(search);
            const auto [folder, wildcard] = splitLastComponent(pattern);
            auto names = matchingFiles(folder, wildcard);
            if (names.empty())
                return {};
            search.state = std::make_unique<FileSearch::State>();
            search.state->names = std::move(names);
        }
        if (!search.state)
            return {};
        if (search.state->next >= search.state->names.size()) {
            closeFileSearch(search);
            return {};
        }
        return search.state->names[search.state->next++];
    } catch (const std::bad_alloc&) {
        closeFileSearch(search);
        return {};
    }
}

void closeFileSearch(FileSearch& search)
{
    search.state.reset();
}
