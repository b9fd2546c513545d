// A 7z's folders are decoded on several threads (archiver/seven_zip_decoding_pool.h). However many
// there are (AUTOEXTRACT_ARCHIVER_THREADS; 1, 2 and 8 here, whatever the machine has), a run gives
// what the reading thread alone gives: the same files under the same names, numbered by -or in
// archive order, -er's exclusions (the first file of a solid folder among them), the same exit code
// and cause for a damaged folder, a full disk or a stop request, and nothing left in staging.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "archiver/seven_zip_decoding_pool.h"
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

// Two digits, so that 7-Zip's order (by name) is the numbers' order.
std::string numbered(const std::string& prefix, int index, const std::string& suffix)
{
    return prefix + (index < 10 ? "0" : "") + std::to_string(index) + suffix;
}

struct SourceFile {
    std::string name;
    std::string data;
    mode_t permissions = 0644;
};

// The files in work/src, each modified at a time of its own, packed by 7zz with switches; edit
// changes the archive's (plain) header. Empty when 7zz fails.
std::string sevenZipOf(
    const fs::path& work, const std::vector<SourceFile>& files, std::vector<std::string> switches,
    const std::function<void(std::string&)>& edit = [](std::string&) {})
{
    fs::remove_all(work / "src");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = work / "src" / files[i].name;
        fs::create_directories(path.parent_path());
        writeFile(path, files[i].data);
        const timespec times[2] = {{1600000000, 0}, {1600000000 + static_cast<time_t>(i) * 60, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        ::chmod(path.c_str(), files[i].permissions);
    }
    // One thread: the same folders whatever the machine has.
    switches.insert(switches.end(), {"-mhc=off", "-mmt=1"});
    std::string bytes = editedSevenZip(work, switches, edit);
    fs::remove_all(work / "src");
    return bytes;
}

std::vector<SourceFile> numberedFiles(int count, const std::function<std::string(int)>& dataFor)
{
    std::vector<SourceFile> files;
    for (int i = 0; i < count; ++i)
        files.push_back({numbered("d/f", i, ".txt"), dataFor(i), static_cast<mode_t>(i % 3 == 0 ? 0444 : 0640)});
    return files;
}

// Gives every name d/sNN.txt the name d/s00.txt in the header (UTF-16LE), which no file system
// lets 7zz make: files of one name, for -or to number.
void oneNameForAll(std::string& bytes)
{
    const std::string prefix("d\0/\0s\0", 6);
    for (std::size_t at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1)) {
        if (at + 10 <= bytes.size()) {
            bytes[at + 6] = '0';
            bytes[at + 8] = '0';
        }
    }
}

// The packed data of the one large file among small ones, damaged in its middle: its folder
// cannot be decoded past there, once later folders may be done.
void damageTheLargeFolder(std::string& bytes)
{
    // The packed streams lie between the 32-byte start header and the header; the large file's
    // fills nearly all of that.
    std::uint64_t headerOffset = 0;
    for (int i = 7; i >= 0; --i)
        headerOffset = headerOffset << 8 | static_cast<unsigned char>(bytes[12 + i]);
    const std::size_t middle = 32 + static_cast<std::size_t>(headerOffset / 2);
    for (std::size_t i = middle; i < middle + 64 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
}

struct ParallelCase {
    const char* name;
    std::function<std::string(const fs::path& work)> write;
    std::vector<std::string> switches;
    int exitCode;
    std::optional<common::FailureCause> cause;  // the cause line, when the run ends with one
    // What the destination holds afterwards, besides existing.txt, which the run never touches.
    std::vector<std::string> tree;
    // Checks of the files' contents beyond the names; may be empty.
    std::function<void(const fs::path& destination)> check;
    long fullAfterBytes = -1;
    long roomAboveReserve = -1;
};

void PrintTo(const ParallelCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> namesOf(int count, const std::function<bool(int)>& kept, std::vector<std::string> more = {})
{
    for (int i = 0; i < count; ++i)
        if (kept(i))
            more.push_back(numbered("d/f", i, ".txt"));
    std::sort(more.begin(), more.end());
    return more;
}

void expectContents(const fs::path& destination, int count, const std::function<bool(int)>& kept)
{
    for (int i = 0; i < count; ++i)
        if (kept(i))
            EXPECT_EQ(readFile(destination / numbered("d/f", i, ".txt")), dataOf(i)) << i;
}

const ParallelCase parallelCases[] = {
    {"OrNumbersInArchiveOrder",
     [](const fs::path& work) {
         std::vector<SourceFile> files;
         for (int i = 0; i < 24; ++i)
             files.push_back({numbered("d/s", i, ".txt"), dataOf(i)});
         return sevenZipOf(work, files, {"-ms=off"}, oneNameForAll);
     },
     {"-or"},
     0,
     std::nullopt,
     [] {
         std::vector<std::string> tree = {"d/", "d/s00.txt"};
         for (int i = 1; i < 24; ++i)
             tree.push_back("d/s00(" + std::to_string(i) + ").txt");
         std::sort(tree.begin(), tree.end());
         return tree;
     }(),
     [](const fs::path& destination) {
         for (int i = 0; i < 24; ++i) {
             const fs::path path =
                 destination / (i == 0 ? std::string("d/s00.txt") : "d/s00(" + std::to_string(i) + ").txt");
             EXPECT_EQ(readFile(path), dataOf(i)) << path;
         }
     }},
    {"TheLastOfOneNameWins",
     [](const fs::path& work) {
         std::vector<SourceFile> files;
         for (int i = 0; i < 7; ++i)
             files.push_back({numbered("d/s", i, ".txt"), dataOf(i)});
         return sevenZipOf(work, files, {"-ms=off"}, oneNameForAll);
     },
     {},
     0,
     std::nullopt,
     {"d/", "d/s00.txt"},
     [](const fs::path& destination) { EXPECT_EQ(readFile(destination / "d/s00.txt"), dataOf(6)); }},
    {"ReadOnlyFilesLeftOutOfSeparateFolders",
     [](const fs::path& work) { return sevenZipOf(work, numberedFiles(30, dataOf), {"-ms=off"}); },
     {"-er"},
     0,
     std::nullopt,
     namesOf(30, [](int i) { return i % 3 != 0; }, {"d/"}),
     [](const fs::path& destination) { expectContents(destination, 30, [](int i) { return i % 3 != 0; }); }},
    {"ReadOnlyFilesLeftOutOfSolidFolders",
     // Folders of three files, the first of each read-only: left out, its data passed over before
     // the next file's is decoded.
     [](const fs::path& work) { return sevenZipOf(work, numberedFiles(30, dataOf), {"-ms=3f"}); },
     {"-er", "-or"},
     0,
     std::nullopt,
     namesOf(30, [](int i) { return i % 3 != 0; }, {"d/"}),
     [](const fs::path& destination) { expectContents(destination, 30, [](int i) { return i % 3 != 0; }); }},
    {"SolidFoldersWhole",
     [](const fs::path& work) {
         std::vector<SourceFile> files = numberedFiles(30, dataOf);
         files.push_back({"d/empty.txt", ""});
         return sevenZipOf(work, files, {"-ms=4f"});
     },
     {"-or"},
     0,
     std::nullopt,
     namesOf(30, [](int) { return true; }, {"d/", "d/empty.txt"}),
     [](const fs::path& destination) {
         expectContents(destination, 30, [](int) { return true; });
         EXPECT_EQ(readFile(destination / "d/empty.txt"), "");
     }},
    {"ADamagedFolderEndsTheReadThere",
     [](const fs::path& work) {
         // The damaged one large: its worker is still at it when the next ones are done.
         return sevenZipOf(
             work,
             numberedFiles(30, [](int i) { return i == 12 ? sampleText(4000000, 99) : dataOf(i % 3 == 0 ? 1 : i); }),
             {"-ms=off"}, damageTheLargeFolder);
     },
     {"-or"},
     2,
     common::FailureCause::damaged,
     namesOf(12, [](int) { return true; }, {"d/"}),
     {}},
    {"TheDiskFillsUp",
     [](const fs::path& work) {
         return sevenZipOf(work,
                           numberedFiles(60, [](int i) { return sampleText(20000, static_cast<std::uint32_t>(i)); }),
                           {"-ms=off"});
     },
     {"-or"},
     5,
     common::FailureCause::diskFull,
     {},
     {},
     300000},
    {"TheReserveIsReached",
     // Forty times the room: other tests that free space meanwhile cannot make it enough.
     [](const fs::path& work) {
         return sevenZipOf(work,
                           numberedFiles(40, [](int i) { return sampleText(400000, static_cast<std::uint32_t>(i)); }),
                           {"-ms=2f"});
     },
     {"-or"},
     5,
     common::FailureCause::diskFull,
     {},
     {},
     -1,
     400000},
};

class ArchiverParallel7z : public ::testing::TestWithParam<std::tuple<ParallelCase, unsigned>> {
protected:
    // A run with the case's switches on a.7z into destination (which holds existing.txt), with
    // threads decoding threads (0: the reading thread alone).
    RunResult run(const fs::path& work, const fs::path& destination, unsigned threads)
    {
        const ParallelCase& c = std::get<0>(GetParam());
        return runOnThreads(c.switches, work / "a.7z", work, destination, threads, c.fullAfterBytes,
                            c.roomAboveReserve);
    }
};

TEST_P(ArchiverParallel7z, GivesWhatOneThreadGives)
{
    const auto& [c, threads] = GetParam();
    TemporaryFolder work;
    const std::string archive = c.write(work.path());
    ASSERT_FALSE(archive.empty()) << "7zz could not make the archive";
    writeFile(work / "a.7z", archive);

    const RunResult result = run(work.path(), work / "dest", threads);

    expectRunEnded(result, work / "dest", c.exitCode, c.cause, c.tree);
    if (c.check)
        c.check(work / "dest");
    // The reading thread alone, as a reference: modes, times, contents and messages alike (where
    // the room runs out, the messages name wherever each run was when it did).
    const RunResult alone = run(work.path(), work / "alone", 0);
    expectAsTheReadingThreadAlone(result, work / "dest", alone, work / "alone",
                                  c.fullAfterBytes < 0 && c.roomAboveReserve < 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverParallel7z,
                         ::testing::Combine(::testing::ValuesIn(parallelCases), ::testing::Values(1u, 2u, 8u)),
                         [](const ::testing::TestParamInfo<ArchiverParallel7z::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// A stop request while the workers write: exit 255 and nothing of the run left.
class ArchiverParallel7zStop : public ::testing::TestWithParam<unsigned> {};

TEST_P(ArchiverParallel7zStop, RemovesEverythingAndExits255)
{
    TemporaryFolder work;
    // Many folders: the extraction lasts long enough to be caught in the middle.
    std::vector<SourceFile> files;
    for (int i = 0; i < 12000; ++i)
        files.push_back({"many/file" + std::to_string(i) + ".txt", sampleText(1000, static_cast<std::uint32_t>(i))});
    const std::string archive = sevenZipOf(work.path(), files, {"-ms=off"});
    ASSERT_FALSE(archive.empty()) << "7zz could not make the archive";
    writeFile(work / "big.7z", archive);

    expectAStoppedRunLeavesNothing({"-or"}, work / "big.7z", work.path(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Threads, ArchiverParallel7zStop, ::testing::Values(1u, 2u, 8u));

// Each worker holds one folder's decoder: large dictionaries get fewer workers, never none, and no
// more workers than folders.
TEST(SevenZipDecodingWorkers, AreBoundedByFoldersAndTheirDictionaries)
{
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    struct Case {
        unsigned threads;
        unsigned folders;
        std::uint64_t largestDictionary;
        unsigned workers;
    };
    const Case cases[] = {
        {8, 100, 16 * mebibyte, 8},    // 7-Zip's usual level
        {8, 100, 64 * mebibyte, 8},    // its highest
        {8, 100, 256 * mebibyte, 4},   // four of them take the whole allowance
        {8, 100, 1536 * mebibyte, 1},  // the largest 7-Zip makes: one worker all the same
        {8, 3, 16 * mebibyte, 3},      // a worker for each folder, no more
        {2, 100, 0, 2},                // nothing but copying and filters
        {1, 100, 16 * mebibyte, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(archiver::SevenZipDecodingPool::workersFor(c.threads, c.folders, c.largestDictionary), c.workers)
            << c.threads << " threads, " << c.folders << " folders, " << c.largestDictionary;
}

}  // namespace
