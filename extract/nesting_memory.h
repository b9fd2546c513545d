#pragma once
// Archives that came out of extracting another archive, how deep, and from which archive the user
// dropped. An archive inside an archive lands in the watched folder and is handled by a later pass
// like any other; a chain of them is followed only so far, and all that comes out of one dropped
// archive shares one budget of archiver runs, so that archives of archives of archives cannot
// multiply without end, in depth or in breadth (ten in each of four levels are 1,111 runs).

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

    // Where an archive came from: its depth, and the dropped archive it descends from (its family;
    // none yet for one the user dropped, until it is run).
    struct Lineage {
        int depth = 0;
        int family = -1;
    };

    // runsPerDrop: the archiver runs one dropped archive and all that came out of it may take.
    explicit NestingMemory(int runsPerDrop = 1000) : runsPerDrop_(runsPerDrop) {}

    // The archives (top-level files matching the four patterns) in folder now.
    static std::set<Identity> archivesIn(const std::string& folder);

    // The lineage of the archive at path: depth 0 and no family unless it came out of another one.
    Lineage lineageOf(const std::string& path) const;
    // Counts one run of the archiver on an archive of this lineage against its family's budget (an
    // archive of no family starts one); false, counting nothing, when the budget is spent.
    bool spendRun(Lineage& lineage);
    // Every archive in after but not in before came out of an archive of lineage parent.
    void rememberNew(const std::set<Identity>& before, const std::set<Identity>& after, const Lineage& parent);
    // The archive at path leaves the folder (filed away).
    void forget(const std::string& path);

private:
    const int runsPerDrop_;
    std::map<Identity, Lineage> lineages_;
    std::map<int, int> runsOfFamily_;
    int nextFamily_ = 0;
};
