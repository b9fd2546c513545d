// A zip's entries are decoded on several threads (archiver/zip_decoding_pool.h). However many
// there are (AUTOEXTRACT_ARCHIVER_THREADS; 1, 2 and 8 here, whatever the machine has), a run
// gives what the reading thread alone gives: the same files under the same names, numbered by -or
// in archive order, -er's exclusions, the same exit code and cause for a damaged entry, a full
// disk or a stop request, and nothing left in staging.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "archiver_test_support.h"
#include "common/archiver_contract.h"
#include "parallel_run_support.h"

namespace {

using namespace archiver_test;

// Sizes that differ by far, so that the workers finish out of archive order.
std::string dataOf(int index)
{
    return sampleText(index % 3 == 0 ? 400000 : 300 + index, static_cast<std::uint32_t>(index));
}

ArchiveItem timedFile(std::string name, int index)
{
    ArchiveItem item = file(std::move(name), dataOf(index));
    item.modified = 1600000000 + index * 60;
    return item;
}

std::vector<ArchiveItem> sameNameTimes(int count)
{
    std::vector<ArchiveItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(timedFile("dir/same.txt", i));
    return items;
}

std::vector<ArchiveItem> filesOfText(int count, std::size_t size)
{
    std::vector<ArchiveItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(file("t/f" + std::to_string(i) + ".txt", sampleText(size, static_cast<std::uint32_t>(i))));
    return items;
}

// Stored entries from two systems, every third one read-only, and one whose checksum is wrong.
std::vector<HandZipEntry> mixedHandEntries(int count, std::optional<int> damaged)
{
    std::vector<HandZipEntry> entries;
    for (int i = 0; i < count; ++i) {
        const std::string name = "h/e" + std::to_string(i) + ".bin";
        HandZipEntry entry = i % 2 == 0 ? windowsFile(name, dataOf(i), i % 3 == 0 ? 0x21 : 0x20)
                                        : unixFile(name, dataOf(i), i % 3 == 0 ? 0100444 : 0100640);
        entry.wrongChecksum = damaged && *damaged == i;
        entries.push_back(entry);
    }
    return entries;
}

// Deflated entries f0 … f(count-1), the compressed data of the one at damaged cut short by a few
// bytes, so that it fails only at its end, once later entries may be done: libarchive's read ends
// there, with what came before it kept and nothing after it.
std::string zipWithUndecodableEntry(int count, int damaged)
{
    std::vector<RawZipEntry> entries;
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // The damaged one large: its worker is still at it when the next ones are done.
        const std::string text = i == damaged ? sampleText(4000000, 99) : dataOf(i);
        std::string compressed = deflateRaw(text);
        if (i == damaged)
            compressed.resize(compressed.size() - 16);
        RawZipEntry entry = rawZipEntry("f" + std::to_string(i) + ".txt", text, compressed, 8);
        entry.localHeaderOffset = static_cast<std::uint32_t>(bytes.size());
        bytes += zipLocalHeader(entry) + compressed;
        entries.push_back(entry);
    }
    return bytes + zipCentralDirectory(entries, static_cast<std::uint32_t>(bytes.size()));
}

struct ParallelCase {
    const char* name;
    std::function<void(const fs::path& archive)> write;
    std::vector<std::string> switches;
    int exitCode;
    std::optional<common::FailureCause> cause;  // the cause line, when the run ends with one
    // What the destination holds afterwards, besides existing.txt, which the run never touches.
    std::vector<std::string> tree;
    // Checks of the files' contents beyond the names; may be empty.
    std::function<void(const fs::path& destination)> check;
    // The disk "fills up" after this many bytes written (full_disk/), or the reserve leaves only
    // this much room: the run must stop as it does on one thread.
    long fullAfterBytes = -1;
    long roomAboveReserve = -1;
};

void PrintTo(const ParallelCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> names(const std::string& prefix, int from, int to, const std::string& suffix,
                               std::vector<std::string> more = {})
{
    for (int i = from; i < to; ++i)
        more.push_back(prefix + std::to_string(i) + suffix);
    std::sort(more.begin(), more.end());
    return more;
}

std::vector<std::string> handNames(int count, bool readOnlyLeftOut, std::optional<int> missing)
{
    std::vector<std::string> tree = {"h/"};
    for (int i = 0; i < count; ++i)
        if (!(readOnlyLeftOut && i % 3 == 0) && !(missing && *missing == i))
            tree.push_back("h/e" + std::to_string(i) + ".bin");
    std::sort(tree.begin(), tree.end());
    return tree;
}

const ParallelCase parallelCases[] = {
    {"OrNumbersInArchiveOrder",
     [](const fs::path& archive) { writeArchive(archive, "zip", "", sameNameTimes(24)); },
     {"-or"},
     0,
     std::nullopt,
     [] {
         std::vector<std::string> tree = {"dir/", "dir/same.txt"};
         for (int i = 1; i < 24; ++i)
             tree.push_back("dir/same(" + std::to_string(i) + ").txt");
         std::sort(tree.begin(), tree.end());
         return tree;
     }(),
     [](const fs::path& destination) {
         for (int i = 0; i < 24; ++i) {
             const fs::path path =
                 destination / "dir" / (i == 0 ? std::string("same.txt") : "same(" + std::to_string(i) + ").txt");
             EXPECT_EQ(readFile(path), dataOf(i)) << path;
             struct stat status {};
             ASSERT_EQ(::stat(path.c_str(), &status), 0);
             EXPECT_EQ(status.st_mtime, 1600000000 + i * 60) << path;
         }
     }},
    {"TheLastOfOneNameWins",
     [](const fs::path& archive) { writeArchive(archive, "zip", "", sameNameTimes(7)); },
     {},
     0,
     std::nullopt,
     {"dir/", "dir/same.txt"},
     [](const fs::path& destination) { EXPECT_EQ(readFile(destination / "dir/same.txt"), dataOf(6)); }},
    {"ADamagedFileReplacedByALaterOneLeavesTheLaterOne",
     [](const fs::path& archive) {
         HandZipEntry first = unixFile("r.txt", sampleText(3000000, 1), 0100644);
         first.wrongChecksum = true;
         writeHandZip(archive, {first, unixFile("r.txt", "the later one", 0100644)});
     },
     {},
     3,
     std::nullopt,
     {"r.txt"},
     [](const fs::path& destination) { EXPECT_EQ(readFile(destination / "r.txt"), "the later one"); }},
    {"ReadOnlyEntriesAreLeftOut",
     [](const fs::path& archive) { writeHandZip(archive, mixedHandEntries(30, std::nullopt)); },
     {"-er"},
     0,
     std::nullopt,
     handNames(30, true, std::nullopt),
     [](const fs::path& destination) {
         for (int i = 1; i < 30; i += 3)
             EXPECT_EQ(readFile(destination / ("h/e" + std::to_string(i) + ".bin")), dataOf(i)) << i;
     }},
    {"OneBadChecksumAmongMany",
     [](const fs::path& archive) { writeHandZip(archive, mixedHandEntries(40, 17)); },
     {"-or"},
     3,
     std::nullopt,
     handNames(40, false, 17),
     {}},
    {"UndecodableDataEndsTheReadThere",
     [](const fs::path& archive) { writeFile(archive, zipWithUndecodableEntry(30, 12)); },
     {"-or"},
     2,
     common::FailureCause::damaged,
     names("f", 0, 12, ".txt"),
     [](const fs::path& destination) {
         for (int i = 0; i < 12; ++i)
             EXPECT_EQ(readFile(destination / ("f" + std::to_string(i) + ".txt")), dataOf(i)) << i;
     }},
    {"TheDiskFillsUp",
     [](const fs::path& archive) { writeArchive(archive, "zip", "", filesOfText(60, 20000)); },
     {"-or", "-er"},
     5,
     common::FailureCause::diskFull,
     {},
     {},
     300000},
    {"TheReserveIsReached",
     // Forty times the room: other tests that free space meanwhile cannot make it enough.
     [](const fs::path& archive) { writeArchive(archive, "zip", "", filesOfText(40, 400000)); },
     {"-or", "-er"},
     5,
     common::FailureCause::diskFull,
     {},
     {},
     -1,
     400000},
};

class ArchiverParallelZip : public ::testing::TestWithParam<std::tuple<ParallelCase, unsigned>> {
protected:
    // A run with the case's switches on a.zip into dest/ (which holds existing.txt), with threads
    // decoding threads (0: the reading thread alone).
    RunResult run(const fs::path& work, const fs::path& destination, unsigned threads)
    {
        const ParallelCase& c = std::get<0>(GetParam());
        return runOnThreads(c.switches, work / "a.zip", work, destination, threads, c.fullAfterBytes,
                            c.roomAboveReserve);
    }
};

TEST_P(ArchiverParallelZip, GivesWhatOneThreadGives)
{
    const auto& [c, threads] = GetParam();
    TemporaryFolder work;
    c.write(work / "a.zip");

    const RunResult result = run(work.path(), work / "dest", threads);

    expectRunEnded(result, work / "dest", c.exitCode, c.cause, c.tree);
    if (c.check)
        c.check(work / "dest");
    // The reading thread alone, as a reference: modes, times and contents alike (the messages
    // differ: the threads decode Deflate with the archiver's own decoder, which words its reasons).
    const RunResult alone = run(work.path(), work / "alone", 0);
    expectAsTheReadingThreadAlone(result, work / "dest", alone, work / "alone", false);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverParallelZip,
                         ::testing::Combine(::testing::ValuesIn(parallelCases), ::testing::Values(1u, 2u, 8u)),
                         [](const ::testing::TestParamInfo<ArchiverParallelZip::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// A stop request while the workers write: exit 255 and nothing of the run left.
class ArchiverParallelZipStop : public ::testing::TestWithParam<unsigned> {};

TEST_P(ArchiverParallelZipStop, RemovesEverythingAndExits255)
{
    TemporaryFolder work;
    // Many files: the extraction lasts long enough to be caught in the middle.
    std::vector<ArchiveItem> items;
    for (int i = 0; i < 20000; ++i)
        items.push_back(file("many/file" + std::to_string(i) + ".txt", sampleText(600, static_cast<std::uint32_t>(i))));
    writeArchive(work / "big.zip", "zip", "", items);

    expectAStoppedRunLeavesNothing({"-or"}, work / "big.zip", work.path(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Threads, ArchiverParallelZipStop, ::testing::Values(1u, 2u, 8u));

}  // namespace
