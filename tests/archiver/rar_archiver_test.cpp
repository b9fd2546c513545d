// The built archiver on RAR archives: what lands in a fresh folder, the exit code and the messages.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

// Every archive path in this file is built under this folder, so the archiver can be run from a
// temporary folder and still be handed absolute archive paths.
fs::path rarData()
{
    return ARCHIVER_RAR_DATA_DIR;
}

// Compared against the stat modification time of both a file and a folder in
// BytesModesAndTimesAreRestored.
constexpr time_t rar5FixtureTime = 1614834367;  // set on every file by the fixture script

// One run of the archiver: "x", then the switches, then the archive's absolute path, then "out/"
// as the destination inside a fresh temporary folder.
struct CliCase {
    std::string label;
    std::string archive;  // below the RAR test data
    std::vector<std::string> switches;
    // Expected exit status; the cases use 0, 1, 3, 10 and 11.
    int exitCode;
    std::vector<std::string> tree;       // as listTree gives it
    std::vector<std::string> stderrHas;  // pieces the messages must contain
};

class ArchiverRarCli : public ::testing::TestWithParam<CliCase> {};

// Standard output must stay empty in every case. Standard error must contain each listed piece,
// and must be empty when no piece is listed. The tree under out/ must match exactly.
TEST_P(ArchiverRarCli, ExtractsTheTreeWithTheRightExitCode)
{
    const CliCase& c = GetParam();
    TemporaryFolder work;
    std::vector<std::string> arguments{"x"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    // The path is absolute because the archiver runs with the temporary folder as its working
    // folder.
    arguments.push_back((rarData() / c.archive).string());
    arguments.push_back("out/");
    const RunResult result = runArchiver(arguments, work.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    for (const std::string& piece : c.stderrHas)
        EXPECT_NE(result.standardError.find(piece), std::string::npos) << "missing \"" << piece << "\" in:\n"
                                                                       << result.standardError;
    // A case that lists no expected messages fails on any output to standard error, warnings
    // included.
    if (c.stderrHas.empty()) {
        EXPECT_EQ(result.standardError, "");
    }
    // When the archiver stops before writing anything, out/ may never be created; that counts as
    // an empty tree, so an expected {} passes either way.
    const std::vector<std::string> tree =
        fs::exists(work / "out") ? listTree(work / "out") : std::vector<std::string>{};
    EXPECT_EQ(tree, c.tree);
}

// The switches most cases share. Rar5ReadOnlyLeftOut and Rar5Everything read the same archive:
// with these switches readonly.txt is missing from the tree, without them it is there.
const std::vector<std::string> switches{"-ibck", "-or", "-er"};

// Later volumes expect 10 and the first volume's name in the messages. Encrypted archives expect
// 11, "password" and nothing on disk. corrupt.rar expects 3, keeps second.txt and names first.txt.
// links.rar expects 1, and abslink is named in the messages but missing from the tree. Each label
// becomes the test name, so labels must be unique and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiverRarCli,
    ::testing::Values(
        CliCase{"Rar5ReadOnlyLeftOut",
                "rar5/plain.rar",
                switches,
                0,
                {"docs/", "docs/readme.txt", "hello.txt", "run.sh", "中文名.txt"},
                {}},
        CliCase{"Rar5Everything",
                "rar5/plain.rar",
                {},
                0,
                {"docs/", "docs/readme.txt", "hello.txt", "readonly.txt", "run.sh", "中文名.txt"},
                {}},
        CliCase{"Rar5Solid", "rar5/solid.rar", switches, 0, {"a.txt", "b.txt", "c.txt", "d.txt"}, {}},
        CliCase{"Rar5VolumeSet", "rar5/vol.part1.rar", switches, 0, {"after.txt", "noise.bin"}, {}},
        CliCase{"Rar5OldStyleVolumeSet", "rar5/oldvol.rar", switches, 0, {"noise.bin"}, {}},
        CliCase{"Rar5LaterVolume", "rar5/vol.part2.rar", switches, 10, {}, {"vol.part1.rar"}},
        CliCase{"Rar5OldStyleLaterVolume", "rar5/oldvol.r01", switches, 10, {}, {"oldvol.rar"}},
        CliCase{"Rar4LaterVolume",
                "rar4/test_read_format_rar_multivolume.part0002.rar",
                switches,
                10,
                {},
                {"test_read_format_rar_multivolume.part0001.rar"}},
        CliCase{"Rar5PartlyEncrypted", "rar5/encrypted.rar", switches, 11, {}, {"secret.txt", "password"}},
        CliCase{"Rar5EncryptedNames", "rar5/headers.rar", switches, 11, {}, {"password"}},
        CliCase{"Rar5Corrupt", "rar5/corrupt.rar", switches, 3, {"second.txt"}, {"first.txt", "checksum"}},
        CliCase{"Rar5Links",
                "rar5/links.rar",
                switches,
                1,
                {"copy.bin", "dirlink -> docs", "docs/", "docs/readme.txt", "hard.txt", "hello.txt",
                 "link.txt -> hello.txt", "original.bin"},
                {"abslink"}},
        CliCase{"Rar4Unix",
                "rar4/test_read_format_rar.rar",
                switches,
                0,
                {"test.txt", "testdir/", "testdir/test.txt", "testemptydir/", "testlink -> test.txt"},
                {}},
        CliCase{"Rar4Windows",
                "rar4/test_read_format_rar_windows.rar",
                switches,
                0,
                {"test.txt", "testdir/", "testdir/test.txt", "testemptydir/", "testshortcut.lnk"},
                {}},
        CliCase{"Rar4UnicodeNames",
                "rar4/test_read_format_rar_unicode.rar",
                switches,
                0,
                {"abcdefghijklmnopqrsテスト.txt", "表だよ/",
                 "表だよ/ファイル -> 漢字長いファイル名long-filename-in-漢字.txt", "表だよ/新しいフォルダ/",
                 "表だよ/新しいフォルダ/新規テキスト ドキュメント.txt",
                 "表だよ/漢字長いファイル名long-filename-in-漢字.txt"},
                {}},
        // Old names in GBK; the second file is read-only on Windows.
        CliCase{"Rar4GbkNames", "rar4/gbk_names.rar", {}, 0, {"中文.txt", "目录/", "目录/说明.txt"}, {}},
        CliCase{"Rar4GbkNamesReadOnlyLeftOut", "rar4/gbk_names.rar", switches, 0, {"中文.txt"}, {}}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.label; });

// Runs without switches, so readonly.txt is written. Its stored mode is 0444, but only the owner's
// read and write bits are required on it.
TEST(ArchiverRarCliFiles, BytesModesAndTimesAreRestored)
{
    TemporaryFolder work;
    const RunResult result = runArchiver({"x", (rarData() / "rar5/plain.rar").string(), "out/"}, work.path());
    // ASSERT rather than EXPECT, so a failed run stops the test before the file reads pile up
    // unrelated failures.
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(readFile(work / "out/hello.txt"), "Hello, RAR 5!\n");
    EXPECT_EQ(readFile(work / "out/中文名.txt"), "中文内容\n");
    EXPECT_EQ(permissionsOf(work / "out/run.sh"), 0755u);
    EXPECT_EQ(permissionsOf(work / "out/hello.txt"), 0644u);
    EXPECT_EQ(permissionsOf(work / "out/readonly.txt") & 0600, 0600u) << "the owner can write every file";
    // The zero-initialised stat buffer is reused for both calls; each ASSERT makes sure it was
    // filled before st_mtime is read.
    struct stat status {};
    ASSERT_EQ(::stat((work / "out/docs/readme.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, rar5FixtureTime);
    // Creating readme.txt inside docs changes the folder's modification time. For docs to still
    // carry the fixture time, its time must be set after its contents are written.
    ASSERT_EQ(::stat((work / "out/docs").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, rar5FixtureTime);
}

// noise.bin is split across the volumes, so its 20000 bytes only come out whole if every volume is
// read in order.
TEST(ArchiverRarCliFiles, VolumeSetJoinsTheSplitFile)
{
    TemporaryFolder work;
    const RunResult result = runArchiver({"x", (rarData() / "rar5/vol.part1.rar").string(), "out/"}, work.path());
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(fs::file_size(work / "out/noise.bin"), 20000u);
    EXPECT_EQ(readFile(work / "out/after.txt"), "after the big one\n");
}

// Exit status 1 comes from the absolute link being refused, while the rest of the archive is still
// written. link.txt is read through the symlink, so it must resolve to hello.txt's bytes.
TEST(ArchiverRarCliFiles, LinksAndCopiesHoldTheirOriginalsBytes)
{
    TemporaryFolder work;
    const RunResult result = runArchiver({"x", (rarData() / "rar5/links.rar").string(), "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_EQ(readFile(work / "out/copy.bin"), readFile(work / "out/original.bin"));
    EXPECT_EQ(readFile(work / "out/copy.bin").size(), 300u);
    EXPECT_EQ(readFile(work / "out/hard.txt"), "Hello, RAR 5!\n");
    EXPECT_EQ(readFile(work / "out/link.txt"), "Hello, RAR 5!\n");
    // symlink_status looks at the link itself, so a link left behind whose target is missing would
    // still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "out/abslink")));
}

// The first file of the set needs a third volume, which is missing. The run must fail with 2, name
// the missing volume, and leave no part of noise.bin under out/.
TEST(ArchiverRarCliFiles, MissingVolumeIsFatalAndLeavesNoHalfFile)
{
    TemporaryFolder work;
    // The set's first file runs through all three volumes; the third is not there.
    fs::copy_file(rarData() / "rar5/vol.part1.rar", work / "vol.part1.rar");
    fs::copy_file(rarData() / "rar5/vol.part2.rar", work / "vol.part2.rar");
    // The archive name is relative, resolved against the temporary folder where the two volumes
    // were copied, so the expected message holds the sibling name vol.part3.rar.
    const RunResult result = runArchiver({"x", "vol.part1.rar", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 2) << result.standardError;
    EXPECT_NE(result.standardError.find("vol.part3.rar"), std::string::npos) << result.standardError;
    const std::vector<std::string> tree =
        fs::exists(work / "out") ? listTree(work / "out") : std::vector<std::string>{};
    EXPECT_EQ(tree, std::vector<std::string>{});
}

// solid.rar holds four top-level files of 2210 bytes each (60 lines of 36 or 37 bytes: 10 × 36 +
// 50 × 37). Any file that survives truncation must be one of them, whole.
TEST(ArchiverRarCliFiles, CutShortArchiveEndsWithAnErrorAndNoHalfFile)
{
    TemporaryFolder work;
    const std::string whole = readFile(rarData() / "rar5/solid.rar");
    // Integer division keeps the first half of the archive's bytes, rounded down.
    writeFile(work / "cut.rar", whole.substr(0, whole.size() / 2));
    const RunResult result = runArchiver({"x", "cut.rar", "out/"}, work.path());
    EXPECT_NE(result.exitCode, 0) << result.standardError;
    EXPECT_NE(result.standardError, "");
    if (fs::exists(work / "out")) {
        for (const std::string& name : listTree(work / "out")) {
            // A '/' in a name would mean a folder or a nested path, and solid.rar holds neither.
            ASSERT_EQ(name.find('/'), std::string::npos) << name;
            EXPECT_EQ(readFile(work / "out" / name).size(), 2210u) << name << " must be whole";
        }
    }
}

// The destination already holds existing.txt. After SIGTERM in the middle of the big file, the
// folder must hold exactly that file again, with no staged or partial output left.
TEST(ArchiverRarCliFiles, SignalDuringAVolumeSetLeavesTheDestinationAsItWas)
{
    // The RAR 4 set unpacks to 241 MB: long enough to be caught in the middle.
    TemporaryFolder work;
    fs::create_directory(work / "dest");
    writeFile(work / "dest/existing.txt", "kept");
    // Starts the archiver without waiting for it, sending its standard error to a file that
    // waitForArchiver reads once the process ends.
    const pid_t pid = startArchiver({"x", "-ibck", "-or", "-er",
                                     (rarData() / "rar4/test_read_format_rar_multivolume.part0001.rar").string(),
                                     (work / "dest").string() + "/"},
                                    work / "stderr");
    ASSERT_GT(pid, 0);
    // SIGTERM is only sent once the helper reports the big file in progress. A signal sent before
    // any writing would not test the cleanup.
    const bool writing = waitUntilStaging(work / "dest", "ppmd_lzss_conversion_test.txt");
    ASSERT_TRUE(writing) << "the extraction never started";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const RunResult result = waitForArchiver(pid, work / "stderr");
    // 255 is the status this program is expected to end with after SIGTERM, checked together with
    // the untouched destination.
    EXPECT_EQ(result.exitCode, 255) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"), (std::vector<std::string>{"existing.txt"}));
}

}  // namespace
