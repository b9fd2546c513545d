/*
 * Remembers, by file identity, each archive that came out of another, with its depth and family.
 * Per family it keeps the runs spent and the entries and bytes written. lineageOf gives the
 * lineage that spendRun charges before a run, and countWritten adds what the run wrote.
 * rememberNew gives archives that appeared between two archivesIn snapshots the parent's family,
 * one level deeper. forget drops a filed archive's entry.
 */
#include "extract/nesting_memory.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "extract/folder_layout.h"
#include "platform/file_operations.h"
#include "platform/file_status.h"

namespace {

std::optional<NestingMemory::Identity> identityOf(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    if (!status)
        return std::nullopt;
    return NestingMemory::Identity{status->device, status->fileId};
}

}  // namespace

std::set<NestingMemory::Identity> NestingMemory::archivesIn(const std::string& folder)
{
    std::set<Identity> archives;
    for (std::string_view pattern : folder_layout::archivePatterns) {
        FileSearch search;
        // The first findFile call opens the pattern. Later calls pass "" with the same search, and
        // an empty name ends it.
        for (std::string name = findFile(folder + std::string(pattern), search); !name.empty();
             name = findFile("", search))
            if (const auto identity = identityOf(folder + "/" + name))
                archives.insert(*identity);
        closeFileSearch(search);
    }
    return archives;
}

NestingMemory::Lineage NestingMemory::lineageOf(const std::string& path) const
{
    const auto identity = identityOf(path);
    if (!identity)
        return {};
    const auto found = lineages_.find(*identity);
    return found == lineages_.end() ? Lineage{} : found->second;
}

NestingMemory::Grant NestingMemory::spendRun(Lineage& lineage, std::optional<std::uint64_t> bytesForNewFamily)
{
    // A lineage with no family gets the next number, and the new family gets its byte bound, set
    // only here. The number reaches the caller through the reference.
    if (lineage.family < 0) {
        lineage.family = nextFamily_++;
        families_[lineage.family].bytes = bytesForNewFamily;
    }
    Family& family = families_[lineage.family];
    // Checked in order: runs, entries, bytes. With runs at 1000, the 1001st request returns
    // runsSpent and changes nothing.
    if (family.runs >= budget_.runs)
        return Grant::runsSpent;
    if (family.written.entries >= budget_.entries)
        return Grant::entriesSpent;
    if (family.bytes && family.written.bytes >= *family.bytes)
        return Grant::bytesSpent;
    ++family.runs;
    return Grant::granted;
}

void NestingMemory::countWritten(const Lineage& lineage, const common::WrittenTotals& written)
{
    const auto found = families_.find(lineage.family);
    if (found == families_.end())
        return;
    // Added up to the largest number, never round past it.
    const auto add = [](std::uint64_t& total, std::uint64_t more) {
        // A total of max−5 plus 10 adds only 5.
        total += std::min(more, std::numeric_limits<std::uint64_t>::max() - total);
    };
    add(found->second.written.entries, written.entries);
    add(found->second.written.bytes, written.bytes);
}

void NestingMemory::rememberNew(const std::set<Identity>& before, const std::set<Identity>& after,
                                const Lineage& parent)
{
    for (const Identity& identity : after)
        if (!before.count(identity))
            lineages_[identity] = Lineage{parent.depth + 1, parent.family};
}

void NestingMemory::forget(const std::string& path)
{
    if (const auto identity = identityOf(path))
        lineages_.erase(*identity);
}
