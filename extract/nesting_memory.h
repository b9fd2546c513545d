#pragma once
// Archives that came out of extracting another archive, and how deep. An archive inside an archive
// lands in the watched folder and is handled by a later pass like any other; a chain of them is
// followed only so far, so that archives of archives of archives cannot multiply without end.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

class NestingMemory {
public:
    // An archive at this depth (the user's own are 0) is still extracted; a deeper one is not.
    static constexpr int maximumDepth = 4;

    using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, file

    // The archives (top-level files matching the four patterns) in folder now.
    static std::set<Identity> archivesIn(const std::string& folder);

    // The depth of the archive at path: 0 unless it came out of extracting another one.
    int depthOf(const std::string& path) const;
    // Every archive in after but not in before came out of an archive at depth parentDepth.
    void rememberNew(const std::set<Identity>& before, const std::set<Identity>& after, int parentDepth);
    // The archive at path leaves the folder (filed away).
    void forget(const std::string& path);

private:
    std::map<Identity, int> depths_;
};
