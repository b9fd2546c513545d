// The wildcard search: the folder is read once when the search starts, the matching files are sorted
// without regard to letter case, and findFile hands them out one by one.

#include "platform/file_operations.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/unique_fd.h"
#include "platform/temporary_names.h"

using common::UniqueFd;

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

// Only files are handed out. Folders and links to folders are passed over, as are links that lead
// nowhere and special files (a FIFO named "x.zip" would block whoever tried to read it).
bool isFileEntry(int folderFd, const char* name)
{
    struct stat status {};
    if (::fstatat(folderFd, name, &status, 0) != 0)
        return false;  // follows links on purpose
    return S_ISREG(status.st_mode);
}

std::vector<std::string> matchingFiles(const std::string& folder, std::string_view wildcard)
{
    std::vector<std::string> names;
    UniqueFd folderFd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!folderFd)
        return names;
    // fdopendir takes over its own duplicate so that folderFd stays usable for fstatat.
    DIR* listing = ::fdopendir(::dup(folderFd.get()));
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!wildcardMatches(wildcard, name))
            continue;
        if (!isFileEntry(folderFd.get(), entry->d_name))
            continue;
        names.emplace_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end(), comesBefore);
    return names;
}

}  // namespace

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
