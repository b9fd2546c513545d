// Archives split into parts: 7-Zip's x.7z.001 …, a zip cut into x.zip.001 …, and a spanned zip
// x.z01 … x.zip (zip -s). Named by their first part (the last, x.zip, for a spanned zip), they are
// read through every part as one archive. The sets are made here with 7zz, split and zip.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// Looks for an executable of that name in three fixed folders instead of searching PATH, and
// returns true at the first one that access reports as executable.
bool onPath(const std::string& program)
{
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (::access((std::string(folder) + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// One way of making a split set: the tool it needs, the part to name, and a maker that returns 0
// on success.
struct SplitCase {
    const char* title;
    const char* tool;   // needed to make the set
    const char* named;  // the part the archiver is given
    // Makes the set in work from the files in work/source.
    std::function<int(const fs::path& work)> make;
};

class ArchiverSplitSet : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ArchiverSplitSet, IsReadThroughEveryPartAsOneArchive)
{
    if (!onPath(GetParam().tool))
        GTEST_SKIP() << GetParam().tool << " is not installed";
    TemporaryFolder work;
    fs::create_directories(work / "source/docs");
    // 300000 random bytes from seed 11 do not compress, so every set comes out in at least three
    // parts of about 100 kB.
    const std::string random = randomBytes(300000, 11);
    std::string text;
    // The text is about 300 kB but compresses well, so it tests a second, compressible entry
    // inside a folder.
    for (int line = 0; line < 30000; ++line)
        text += "line " + std::to_string(line) + "\n";
    writeFile(work / "source/random.bin", random);
    writeFile(work / "source/docs/text.txt", text);
    ASSERT_EQ(GetParam().make(work.path()), 0);

    // The part name is relative and the run is made in work, where the maker left the set.
    const RunResult result = runArchiver({"x", "-or", GetParam().named, "out/"}, work.path());

    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"docs/", "docs/text.txt", "random.bin"}));
    // EXPECT_TRUE with == keeps a mismatch from printing hundreds of kilobytes of content.
    EXPECT_TRUE(readFile(work / "out/random.bin") == random);
    EXPECT_TRUE(readFile(work / "out/docs/text.txt") == text);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ArchiverSplitSet,
    ::testing::Values(SplitCase{"SevenZipParts", "7zz", "x.7z.001",
                                [](const fs::path& work) {
                                    // Run from source, so stored names are random.bin and docs/…;
                                    // -v100k writes ../x.7z.001, .002 and so on.
                                    return runProgram("/usr/bin/7zz", {"a", "-v100k", "../x.7z", "random.bin", "docs"},
                                                      work / "source")
                                        .exitCode;
                                }},
                      SplitCase{"ZipCutIntoParts", "zip", "x.zip.001",
                                [](const fs::path& work) {
                                    // A whole zip is made first, then cut into plain byte slices
                                    // that no zip tool knows about.
                                    const int zipped =
                                        runProgram("/usr/bin/zip", {"-q", "-r", "../whole.zip", "random.bin", "docs"},
                                                   work / "source")
                                            .exitCode;
                                    // -d -a 3 with --numeric-suffixes=1 names the slices
                                    // x.zip.001, x.zip.002 and so on, the same numbering 7-Zip
                                    // uses.
                                    const int cut = runProgram("/usr/bin/split",
                                                               {"-b", "100000", "-d", "-a", "3", "--numeric-suffixes=1",
                                                                "whole.zip", "x.zip."},
                                                               work)
                                                        .exitCode;
                                    // The whole zip is removed so that only the slices are left to
                                    // read.
                                    fs::remove(work / "whole.zip");
                                    // The OR of the two exit codes is zero only when both tools
                                    // succeeded.
                                    return zipped | cut;
                                }},
                      SplitCase{"SpannedZip", "zip", "x.zip",
                                [](const fs::path& work) {
                                    // -s 100k writes x.z01, x.z02 and so on, and x.zip last, which
                                    // is the part the archiver is given.
                                    return runProgram("/usr/bin/zip",
                                                      {"-q", "-r", "-s", "100k", "../x.zip", "random.bin", "docs"},
                                                      work / "source")
                                        .exitCode;
                                }}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.title; });

TEST(ArchiverSplitSet, ASetWithAPartMissingIsNotExtractedAsWhole)
{
    if (!onPath("7zz"))
        GTEST_SKIP() << "7zz is not installed";
    TemporaryFolder work;
    fs::create_directories(work / "source");
    writeFile(work / "source/random.bin", randomBytes(300000, 12));
    ASSERT_EQ(runProgram("/usr/bin/7zz", {"a", "-v100k", "../x.7z", "random.bin"}, work / "source").exitCode, 0);
    // Removing the third of at least three parts leaves a set whose data cannot be read through to
    // the end.
    fs::remove(work / "x.7z.003");

    const RunResult result = runArchiver({"x", "-or", "x.7z.001", "out/"}, work.path());

    // Any non-zero code is accepted, but nothing may be left in out, not even a partial file.
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(listTree(work / "out").empty());
}

}  // namespace
