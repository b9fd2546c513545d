#pragma once
// Remembers that a search of the watched folder found nothing to do, so that the once-a-second
// check over an unchanged folder costs one stat() instead of reading every entry.
//
// Adding, removing or renaming an entry changes the folder's own modification and change times.
// Those times come from a coarse clock, though: an entry made within the same clock step as the
// last change would leave them as they were. So a search is trusted only when the folder's times
// were already well in the past when we looked at them; until then every check searches in full.
// A file that only grows (a download being appended to) does not touch the folder's times, so a
// search that left archives for later remembers them: they are looked at again on every check, and
// the folder is searched in full once any of them is ready.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FolderStamp {
    std::string folder;
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    // Since the epoch.
    std::chrono::nanoseconds modified{0};
    std::chrono::nanoseconds changed{0};
    std::chrono::nanoseconds takenAt{0};
};

// The stamp of folder now, or nothing when it cannot be looked at (then no search is skipped).
std::optional<FolderStamp> takeFolderStamp(const std::string& folder);

class QuietFolderMemory {
public:
    // How long the folder's times must lie in the past before a search of it is trusted.
    static constexpr std::chrono::seconds trustAfter{2};

    // True when stamp equals the remembered one: the folder is as it was when a search found nothing.
    bool unchangedSinceQuietSearch(const FolderStamp& stamp) const;
    // stampBeforeSearch was taken before a search that found nothing to handle now; leftForLater
    // holds the paths of the archives it left because they were still being written.
    void rememberQuietSearch(const FolderStamp& stampBeforeSearch, std::vector<std::string> leftForLater = {});
    // The archives the remembered search left for later.
    const std::vector<std::string>& leftForLater() const { return leftForLater_; }
    void forget();

private:
    std::optional<FolderStamp> remembered_;
    std::vector<std::string> leftForLater_;
};
