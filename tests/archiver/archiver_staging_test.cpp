// The staging folder: nothing half-done is ever visible. Signals remove it and exit 255, a stale
// one is removed by the next run, checksum errors discard the file, and damaged archives end with
// an error code instead of a crash, keeping what was complete.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <random>

#include "archiver_test_support.h"

namespace {

using namespace archiver_test;

bool hasStagingFolder(const fs::path& destination)
{
    std::error_code error;
    for (const auto& item : fs::directory_iterator(destination, error))
        if (item.path().filename().string().rfind(".autoextract-staging-", 0) == 0)
            return true;
    return false;
}

class ArchiverInterruption : public ::testing::TestWithParam<int> {};

TEST_P(ArchiverInterruption, RemovesTheStagingFolderAndExits255)
{
    TemporaryFolder work;
    // Many small files: the extraction lasts long enough to be caught in the middle.
    std::vector<ArchiveItem> items;
    for (int i = 0; i < 30000; ++i)
        items.push_back(file("many/file" + std::to_string(i) + ".txt", "some data"));
    writeArchive(work / "big.zip", "zip", "zip:compression=store", items);
    fs::create_directory(work / "dest");
    writeFile(work / "dest/existing.txt", "kept");

    const pid_t pid = startArchiver(
        {"x", "-ibck", "-or", "-er", (work / "big.zip").string(), (work / "dest").string() + "/"}, work / "stderr");
    ASSERT_GT(pid, 0);
    // Wait until files are being staged, then interrupt.
    const bool staging = waitUntilStaging(work / "dest", "many/file10.txt");
    ASSERT_TRUE(staging) << "the extraction never started";
    ASSERT_EQ(::kill(pid, GetParam()), 0);
    const RunResult result = waitForArchiver(pid, work / "stderr");
    EXPECT_EQ(result.exitCode, 255) << result.standardError;
    EXPECT_NE(result.standardError.find("interrupted"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "dest"), (std::vector<std::string>{"existing.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ArchiverInterruption, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// The many small files of the interruption test: an extraction long enough to be caught in the middle.
void writeLongArchive(const fs::path& path)
{
    std::vector<ArchiveItem> items;
    for (int i = 0; i < 30000; ++i)
        items.push_back(file("many/file" + std::to_string(i) + ".txt", "some data"));
    writeArchive(path, "zip", "zip:compression=store", items);
}

// Starts a run of archive into destination and waits until it is staging; its process id, or -1.
pid_t startStagingRun(const fs::path& archive, const fs::path& destination, const fs::path& errorFile)
{
    const pid_t pid = startArchiver({"x", "-or", archive.string(), destination.string() + "/"}, errorFile);
    if (pid > 0 && !waitUntilStaging(destination, "many/file10.txt")) {
        ::kill(pid, SIGKILL);
        waitForArchiver(pid, errorFile);
        return -1;
    }
    return pid;
}

// The staging folder a run killed outright (no chance to clean up) left in a destination of its own.
fs::path killedRunStagingFolder(const fs::path& archive, const fs::path& destination, const fs::path& errorFile)
{
    const pid_t pid = startStagingRun(archive, destination, errorFile);
    if (pid < 0)
        return {};
    ::kill(pid, SIGKILL);
    waitForArchiver(pid, errorFile);
    const fs::path left = destination / (".autoextract-staging-" + std::to_string(pid));
    return fs::is_directory(left) ? left : fs::path();
}

TEST(ArchiverStaging, StaleFoldersAreRemovedAndALiveOneKept)
{
    TemporaryFolder work;
    writeLongArchive(work / "long.zip");
    fs::create_directory(work / "dest");
    // A run still going (stopped for now): it holds its lock, whatever its folder looks like.
    const pid_t live = startStagingRun(work / "long.zip", work / "dest", work / "stderr3");
    ASSERT_GT(live, 0);
    const std::unique_ptr<pid_t, void (*)(pid_t*)> endLive(new pid_t(live), [](pid_t* pid) {
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, nullptr, 0);
        delete pid;
    });
    ASSERT_EQ(::kill(live, SIGSTOP), 0);
    // Left by a run that was killed: its process is gone.
    const fs::path killedRun = killedRunStagingFolder(work / "long.zip", work / "killed", work / "stderr1");
    ASSERT_FALSE(killedRun.empty());
    const fs::path killed = work / "dest" / killedRun.filename();
    fs::rename(killedRun, killed);
    // A live process (this test's parent) with the number of a run killed long ago.
    const fs::path reusedRun = killedRunStagingFolder(work / "long.zip", work / "reused", work / "stderr2");
    ASSERT_FALSE(reusedRun.empty());
    const fs::path reused = work / "dest" / (".autoextract-staging-" + std::to_string(::getppid()));
    fs::rename(reusedRun, reused);
    writeArchive(work / "a.zip", "zip", "", {file("f.txt", "f")});

    const RunResult result = runArchiver({"x", "a.zip", "dest/"}, work.path());
    const bool liveKept = fs::exists(work / "dest" / (".autoextract-staging-" + std::to_string(live)));

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_TRUE(liveKept) << "its run is still going";
    EXPECT_EQ(readFile(work / "dest/f.txt"), "f");
}

TEST(ArchiverStaging, ChecksumErrorDiscardsThatFileOnly)
{
    TemporaryFolder work;
    HandZipEntry bad = unixFile("bad.txt", "damaged in transit", 0100644);
    bad.wrongChecksum = true;
    writeHandZip(work / "crc.zip",
                 {unixFile("good.txt", "fine", 0100644), bad, unixFile("after.txt", "also fine", 0100644)});
    const RunResult result = runArchiver({"x", "-or", "crc.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 3) << result.standardError;
    EXPECT_NE(result.standardError.find("bad.txt"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"after.txt", "good.txt"}));
}

// Without the password nothing is extracted: a later run with it would otherwise add a renamed
// second copy of every plain file.
TEST(ArchiverStaging, EncryptedEntriesNeedAPasswordAndNothingIsExtractedWithoutIt)
{
    TemporaryFolder work;
    HandZipEntry secret = unixFile("secret.txt", std::string(40, '\x5A'), 0100644);
    secret.flags = 0x0001;
    writeHandZip(work / "enc.zip", {unixFile("plain.txt", "plain", 0100644), secret});
    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "enc.zip", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 11) << result.standardError;
    EXPECT_NE(result.standardError.find("password"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), std::vector<std::string>{});
}

TEST(ArchiverStaging, WriteErrorDiscardsThatFileAndExitsFive)
{
    TemporaryFolder work;
    writeArchive(work / "a.zip", "zip", "",
                 {file("small.txt", "fits"), file("big.bin", randomBytes(200000, 9)), file("after.txt", "fits too")});
    // The limit counts for the output and error files too; they stay far below it.
    const RunResult result = runArchiverWithFileSizeLimit({"x", "-or", "a.zip", "out/"}, work.path(), 100000);
    EXPECT_EQ(result.exitCode, 5) << result.standardError;
    EXPECT_NE(result.standardError.find("big.bin"), std::string::npos) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"after.txt", "small.txt"}));
    EXPECT_FALSE(hasStagingFolder(work / "out"));
}

struct DamageCase {
    std::string label;
    std::string format;
    std::size_t keepBytes;  // truncated to this length (0: keep all)
    std::size_t flipFrom;   // then bytes from here on are inverted (0: none)
};

std::string damageName(const ::testing::TestParamInfo<DamageCase>& info)
{
    return info.param.label;
}

class ArchiverDamagedArchive : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ArchiverDamagedArchive, EndsWithAnErrorCodeAndLeavesNoStaging)
{
    const DamageCase& c = GetParam();
    TemporaryFolder work;
    const std::string text(50000, 'x');
    writeArchive(work / "whole", c.format, "",
                 {file("a.txt", "first"), file("b.bin", randomBytes(200000, 3)), file("c.txt", text)});
    std::string bytes = readFile(work / "whole");
    if (c.keepBytes)
        bytes.resize(std::min(bytes.size(), c.keepBytes));
    for (std::size_t i = c.flipFrom; c.flipFrom && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    writeFile(work / "damaged", bytes);

    const RunResult result = runArchiver({"x", "-ibck", "-or", "-er", "damaged", "out/"}, work.path());
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.exitCode == 2 || result.exitCode == 3) << result.exitCode << ": " << result.standardError;
    EXPECT_FALSE(result.standardError.empty());
    EXPECT_FALSE(hasStagingFolder(work / "out"));
    // Whatever was extracted is whole.
    if (fs::exists(work / "out/b.bin")) {
        EXPECT_EQ(readFile(work / "out/b.bin").size(), 200000u);
    }
    if (fs::exists(work / "out/c.txt")) {
        EXPECT_EQ(readFile(work / "out/c.txt"), text);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverDamagedArchive,
                         ::testing::Values(DamageCase{"ZipTruncated", "zip", 100000, 0},
                                           DamageCase{"ZipDataFlipped", "zip", 0, 1000},
                                           DamageCase{"SevenZipTruncated", "7zip", 100000, 0},
                                           DamageCase{"SevenZipTail", "7zip", 0, 60},
                                           DamageCase{"IsoTruncated", "iso9660", 40000, 0},
                                           DamageCase{"IsoDirectoryFlipped", "iso9660", 0, 33000}),
                         damageName);

TEST(ArchiverDamagedArchive, NotAnArchiveAtAll)
{
    TemporaryFolder work;
    writeFile(work / "noise.zip", randomBytes(5000, 11));
    writeFile(work / "empty.rar", "");
    for (const char* name : {"noise.zip", "empty.rar"}) {
        const RunResult result = runArchiver({"x", name, "out/"}, work.path());
        EXPECT_EQ(result.exitCode, 2) << name << ": " << result.standardError;
        EXPECT_NE(result.standardError.find(name), std::string::npos) << result.standardError;
    }
    EXPECT_TRUE(listTree(work / "out").empty());
}

TEST(ArchiverDamagedArchive, FilesCompleteBeforeTheDamageAreKept)
{
    TemporaryFolder work;
    const std::string big = randomBytes(1 << 20, 5);
    writeArchive(work / "disc.iso", "iso9660", "", {file("a-small.txt", "small"), file("z-big.bin", big)});
    std::string bytes = readFile(work / "disc.iso");
    const std::size_t bigAt = bytes.find(big.substr(0, 64));
    ASSERT_NE(bigAt, std::string::npos);
    const std::size_t smallAt = bytes.find("small");
    ASSERT_LT(smallAt, bigAt) << "the fixture needs the small file's data first";
    bytes.resize(bigAt + big.size() / 2);
    writeFile(work / "cut.iso", bytes);

    const RunResult result = runArchiver({"x", "cut.iso", "out/"}, work.path());
    EXPECT_EQ(result.exitCode, 2) << result.standardError;
    EXPECT_EQ(listTree(work / "out"), (std::vector<std::string>{"a-small.txt"}));
    EXPECT_EQ(readFile(work / "out/a-small.txt"), "small");
}

}  // namespace
