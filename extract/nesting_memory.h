#pragma once
// Archives that came out of extracting another archive, how deep, and from which archive the user
// dropped. An archive inside an archive lands in the watched folder and is handled by a later pass
// like any other; a chain of them is followed only so far, and all that comes out of one dropped
// archive shares one budget of archiver runs, of files and of bytes written, so that archives of
// archives of archives cannot multiply without end, in depth or in breadth (ten in each of four
// levels are 1,111 runs), nor fill the folder with small files or the disk, run after run, with
// large ones.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/archiver_contract.h"

// What one dropped archive and all that came out of it may take.
struct NestingBudget {
    int runs = 1000;
    // Files, folders and links extracted.
    std::uint64_t entries = 1000000;
};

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

    // Whether a run may go ahead, or which part of its family's budget is spent.
    enum class Grant { granted, runsSpent, entriesSpent, bytesSpent };

    explicit NestingMemory(NestingBudget budget = {}) : budget_(budget) {}

    // The archives (top-level files matching the four patterns) in folder now.
    static std::set<Identity> archivesIn(const std::string& folder);

    // The lineage of the archive at path: depth 0 and no family unless it came out of another one.
    Lineage lineageOf(const std::string& path) const;
    // Counts one run of the archiver on an archive of this lineage against its family's budget. An
    // archive of no family starts one, which may write bytesForNewFamily (nothing: no bound). Counts
    // nothing unless the run is granted.
    Grant spendRun(Lineage& lineage, std::optional<std::uint64_t> bytesForNewFamily);
    // What a run on an archive of this lineage wrote, against its family's budget.
    void countWritten(const Lineage& lineage, const common::WrittenTotals& written);
    // Every archive in after but not in before came out of an archive of lineage parent.
    void rememberNew(const std::set<Identity>& before, const std::set<Identity>& after, const Lineage& parent);
    // The archive at path leaves the folder (filed away).
    void forget(const std::string& path);

private:
    struct Family {
        int runs = 0;
        common::WrittenTotals written;
        std::optional<std::uint64_t> bytes;  // what it may write; nothing: no bound
    };

    const NestingBudget budget_;
    std::map<Identity, Lineage> lineages_;
    std::map<int, Family> families_;
    int nextFamily_ = 0;
};
