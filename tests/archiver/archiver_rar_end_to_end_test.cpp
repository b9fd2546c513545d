// RAR archives through the whole program: the unrar-based reader feeding the same writer, with
// the command line the extraction pass uses.

#include <gtest/gtest.h>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// Joins a fixture name to the data folder fixed at build time through ARCHIVER_TEST_DATA_DIR; the
// callers put the rar5/ subfolder in the name.
fs::path rarData(const std::string& name)
{
    return fs::path(ARCHIVER_TEST_DATA_DIR) / name;
}

TEST(ArchiverRarProgram, ExtractsWithReadOnlyEntriesLeftOut)
{
    TemporaryFolder work;
    // These are the switches the extraction pass uses, and the expected tree lists only what -er
    // keeps.
    const RunResult result =
        runArchiver({"x", "-ibck", "-or", "-er", rarData("rar5/plain.rar").string(), "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"),
              (std::vector<std::string>{"docs/", "docs/readme.txt", "hello.txt", "run.sh", "中文名.txt"}));
    EXPECT_EQ(readFile(work / "out/中文名.txt"), "中文内容\n");
    // A mode of 0755 shows that the stored execute bits come through the RAR reader to the writer.
    EXPECT_EQ(permissionsOf(work / "out/run.sh"), 0755u);
}

TEST(ArchiverRarProgram, MultiVolumeSetFromItsFirstVolume)
{
    TemporaryFolder work;
    // The parts are copied side by side so that later volumes can be found by name next to the
    // first; the archiver is then given only the relative name.
    for (const char* part : {"vol.part1.rar", "vol.part2.rar", "vol.part3.rar"})
        fs::copy_file(rarData(std::string("rar5/") + part), work / part);
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "vol.part1.rar", "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"after.txt", "noise.bin"}));
    // Only the size is compared; after.txt comes after it in the set, so a short read would show
    // there as well.
    EXPECT_EQ(readFile(work / "out/noise.bin").size(), 20000u);
    EXPECT_EQ(readFile(work / "out/after.txt"), "after the big one\n");
}

TEST(ArchiverRarProgram, LaterVolumeExtractsNothingAndNamesTheFirst)
{
    TemporaryFolder work;
    for (const char* part : {"vol.part1.rar", "vol.part2.rar", "vol.part3.rar"})
        fs::copy_file(rarData(std::string("rar5/") + part), work / part);
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "vol.part2.rar", "out/"}, work.path());
    // Named by a later volume, the run ends with exit code 10, writes nothing, and names part1 on
    // stderr so the user knows which file to give.
    EXPECT_EQ(result.exitCode, 10) << result.standardError;
    EXPECT_NE(result.standardError.find("vol.part1.rar"), std::string::npos) << result.standardError;
    EXPECT_TRUE(listTree(work / "out").empty());
}

TEST(ArchiverRarProgram, DamagedArchiveEndsWithAnErrorCode)
{
    TemporaryFolder work;
    const RunResult result =
        runArchiver({"x", "-ibck", "-or", "-er", rarData("rar5/corrupt.rar").string(), "out/"}, work.path());
    // A signal of 0 means the process exited on its own rather than crashing; exit code 2 or 3 is
    // accepted.
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.exitCode == 2 || result.exitCode == 3) << result.exitCode << ": " << result.standardError;
    // After the failure, no staging folder, whose name holds ".autoextract-staging-", may be left
    // under out.
    for (const auto& path : listTree(work / "out"))
        EXPECT_EQ(path.find(".autoextract-staging-"), std::string::npos) << path;
}

}  // namespace
