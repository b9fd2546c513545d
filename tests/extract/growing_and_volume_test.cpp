// Archives that are still being written, and multi-volume RAR sets.

#include "extract/auto_extract_session.h"
#include "extract_test_support.h"
#include "tests/support/posix/file_held_open.h"
#include "extract/volume_sets.h"
#include "extract/write_activity.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Another process writes bytes to path in chunks, keeping the file open throughout: a pause of
// pauseBetweenChunks after each chunk, and stallBeforeLast before the last one.
pid_t startSlowWriter(const std::string& path, const std::string& bytes, int chunks,
                      std::chrono::milliseconds pauseBetweenChunks, std::chrono::milliseconds stallBeforeLast)
{
    // The parent gets the child's pid (or -1 if fork fails) and returns at once; only the child
    // runs the writing below.
    const pid_t child = fork();
    if (child != 0)
        return child;
    // O_TRUNC leaves the file empty from the first moment, and this one descriptor stays open
    // until the end, so the file is open for writing the whole time.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the child without running the parent's exit handlers; a nonzero status fails
    // the parent's waitpid check.
    if (fd < 0)
        _exit(1);
    // Rounds up so every byte lands in some chunk: 10 bytes in 4 chunks gives a chunk of 3,
    // written as 3, 3, 3 and 1. chunks must be positive.
    const size_t chunk = (bytes.size() + chunks - 1) / chunks;
    for (int i = 0; i < chunks; ++i) {
        // Clamped so a chunk past the end starts at the end: 2 bytes in 4 chunks gives a chunk of
        // 1, and chunks 2 and 3 both start at 2 and write 0 bytes.
        const size_t begin = std::min(bytes.size(), i * chunk);
        const size_t length = std::min(chunk, bytes.size() - begin);
        // The stall comes before the last chunk, so the file sits unchanged yet still open and
        // still incomplete.
        if (i == chunks - 1)
            usleep(static_cast<useconds_t>(stallBeforeLast.count() * 1000));
        if (write(fd, bytes.data() + begin, length) != static_cast<ssize_t>(length))
            _exit(1);
        // The pause also follows the last chunk, so the complete file stays open a little longer
        // before close.
        usleep(static_cast<useconds_t>(pauseBetweenChunks.count() * 1000));
    }
    close(fd);
    // Status 0 only after every chunk was written in full.
    _exit(0);
}

// One way of writing the archive: how many chunks, the pause after each chunk, and the stall
// before the last.
struct SlowWriterCase {
    const char* title;
    int chunks;
    std::chrono::milliseconds pause;
    std::chrono::milliseconds stall;
    friend void PrintTo(const SlowWriterCase& c, std::ostream* out) { *out << c.title; }
};

class ExtractGrowingArchive : public testing::TestWithParam<SlowWriterCase> {};

TEST_P(ExtractGrowingArchive, IsExtractedOnceAndCompletelyAfterTheWriterIsDone)
{
    if (builtArchiver().empty())
        GTEST_SKIP() << "the archiver is not built";
    TemporaryFolder folder;
    RecordingWindow window{folder.path()};
    RecordingDialogs dialogs;
    // With no timing given the session uses its own settle time, which the stalled case's 3500 ms
    // of silence outlasts.
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle())};  // the real settle time
    pressStart(extractor, window, dialogs);
    window.forgetEvents();

    // 3 MiB of random bytes give a large archive that takes many chunks; z-last.txt follows
    // payload.bin, so a run on a cut file would lack it.
    const std::string payload = randomBytes(3 << 20, 7);
    const std::string zip = archiveBytes(ArchiveKind::zip, {{"payload.bin", payload}, {"z-last.txt", "end"}});
    const pid_t writer =
        startSlowWriter(folder.path() + "/slow.zip", zip, GetParam().chunks, GetParam().pause, GetParam().stall);
    ASSERT_GT(writer, 0);

    // Ticks as the check timer would give them, until the archive has been filed away.
    const std::string filed = folder.path() + "/" + storageFolderName + "/slow.zip";
    // The 60 s deadline only bounds the loop; whether the archive was filed is asserted after the
    // writer is reaped.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!pathExists(filed) && std::chrono::steady_clock::now() < deadline) {
        extractor.runExtractionPass();
        std::this_thread::sleep_for(100ms);
    }
    int status = 0;
    // Waits for the writer whatever the loop ended with, so no child outlives the test.
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(pathExists(filed));
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(readFile(filed) == zip);
    // Cut short while written, it waits as an unfinished download would, said once.
    EXPECT_EQ(window.events(),
              (std::vector<std::string>{"标签1=等待下载完成：slow.zip", startedLabel("slow.zip"), doneLabel}));
    EXPECT_TRUE(readFile(folder.path() + "/payload.bin") == payload);
    EXPECT_EQ(readFile(folder.path() + "/z-last.txt"), "end");
}

// SteadyAppends writes 12 chunks 250 ms apart, about 3 s in all; the stalled writer writes 4
// chunks, then is silent for 3.5 s before the last one.
INSTANTIATE_TEST_SUITE_P(Writers, ExtractGrowingArchive,
                         testing::Values(SlowWriterCase{"SteadyAppends", 12, 250ms, 0ms},
                                         // Quiet for longer than the settle time, yet still open for writing.
                                         SlowWriterCase{"StalledWriterHoldingTheFileOpen", 4, 50ms, 3500ms}),
                         [](const testing::TestParamInfo<SlowWriterCase>& info) { return info.param.title; });

TEST(ExtractWriteActivity, FileOpenForWritingByAnotherProcessIsSeen)
{
    TemporaryFolder folder;
    const std::string path = folder.path() + "/held.zip";
    writeFile(path, "x");
    FileHeldOpenForWriting holder(path);
    ASSERT_TRUE(holder.reported());
    EXPECT_TRUE(holder.opened());
    EXPECT_TRUE(fileIsOpenForWriting(path));
    // After release the same path reads as not busy, so the answer follows the file's present
    // state.
    holder.release();
    EXPECT_FALSE(fileIsOpenForWriting(path));
}

TEST(ExtractWriteActivity, FileOpenOnlyForReadingIsNotBusy)
{
    TemporaryFolder folder;
    const std::string path = folder.path() + "/read.zip";
    writeFile(path, "x");
    // A read-only descriptor, held by this process, must not make the file count as busy.
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(fileIsOpenForWriting(path));
    close(fd);
}

// A multi-volume RAR set of payload, made by rar with the given naming switches; the volume names.
// With oldNames the volumes are renamed to the older scheme, which today's rar no longer writes.
std::vector<std::string> makeVolumeSet(const std::string& folder, bool oldNames, const std::string& payload)
{
    TemporaryFolder source;
    writeFile(source.path() + "/payload.bin", payload);
    // -m0 stores the data uncompressed and -v40k cuts volumes of 40 KiB, so the 100 KiB payload
    // makes three volumes, part1 to part3; the renames below rely on there being exactly three.
    EXPECT_EQ(runTool({rarProgram(), "a", "-idq", "-m0", "-v40k", folder + "/set.rar", "payload.bin"}, source.path()),
              0);
    // The old scheme names the first volume .rar and the later ones .r00 and .r01.
    if (oldNames) {
        fs::rename(folder + "/set.part1.rar", folder + "/set.rar");
        fs::rename(folder + "/set.part2.rar", folder + "/set.r00");
        fs::rename(folder + "/set.part3.rar", folder + "/set.r01");
    }
    std::vector<std::string> volumes;
    // Every name containing ".r" is kept, which catches both .rar and .rNN endings; the expected
    // lists follow the order topLevelNames gives.
    for (const std::string& entry : topLevelNames(folder))
        if (entry.find(".r") != std::string::npos || entry.find(".part") != std::string::npos)
            volumes.push_back(entry);
    return volumes;
}

struct VolumeSetCase {
    const char* title;
    bool oldNames;
    std::string firstVolume;
    std::vector<std::string> volumes;
    friend void PrintTo(const VolumeSetCase& c, std::ostream* out) { *out << c.title; }
};

class ExtractVolumeSet : public ExtractInFolderTest, public testing::WithParamInterface<VolumeSetCase> {
protected:
    // GTEST_SKIP here returns from SetUp, so the IsSkipped check is what catches a skip made in
    // the base class's SetUp.
    void SetUp() override
    {
        ExtractInFolderTest::SetUp();
        if (rarProgram().empty())
            GTEST_SKIP() << "rar is not installed";
        if (!IsSkipped())
            start(extractor);
    }
    // Built before SetUp runs, with quick timing so a single pass handles a finished set.
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), quickTiming()};
    const std::string payload = randomBytes(100 << 10, 3);
};

TEST_P(ExtractVolumeSet, IsExtractedOnceFromItsFirstVolumeAndFiledWhole)
{
    const auto volumes = makeVolumeSet(folder.path(), GetParam().oldNames, payload);
    ASSERT_EQ(volumes, GetParam().volumes);

    extractor.runExtractionPass();

    // One started label naming the first volume: the set is extracted once, not once per volume.
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel(GetParam().firstVolume), doneLabel}));
    EXPECT_TRUE(readFile(folder.path() + "/payload.bin") == payload);
    // Every volume leaves the watched folder and is filed under the storage folder.
    for (const std::string& volume : volumes) {
        EXPECT_FALSE(pathExists(folder.path() + "/" + volume)) << volume;
        EXPECT_TRUE(pathExists(folder.path() + "/" + storageFolderName + "/" + volume)) << volume;
    }
}

TEST_P(ExtractVolumeSet, WaitsWhileTheFirstVolumeIsMissing)
{
    const auto volumes = makeVolumeSet(folder.path(), GetParam().oldNames, payload);
    TemporaryFolder elsewhere;
    const std::string first = GetParam().firstVolume;
    // With the first volume gone, later volumes alone start no run and stay where they are.
    fs::rename(folder.path() + "/" + first, elsewhere.path() + "/" + first);

    extractor.runExtractionPass();
    EXPECT_TRUE(window.events().empty());
    for (const std::string& volume : volumes)
        EXPECT_EQ(pathExists(folder.path() + "/" + volume), volume != first) << volume;

    // Putting the first volume back lets the next pass extract the whole set.
    fs::rename(elsewhere.path() + "/" + first, folder.path() + "/" + first);
    extractor.runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel(first), doneLabel}));
    EXPECT_TRUE(readFile(folder.path() + "/payload.bin") == payload);
}

TEST_P(ExtractVolumeSet, WaitsWhileAVolumeIsStillToCome)
{
    const auto volumes = makeVolumeSet(folder.path(), GetParam().oldNames, payload);
    const std::string last = GetParam().oldNames ? "set.r01" : "set.part3.rar";
    TemporaryFolder elsewhere;
    fs::rename(folder.path() + "/" + last, elsewhere.path() + "/" + last);

    // A set with a volume still missing gives no run and no label.
    extractor.runExtractionPass();
    EXPECT_TRUE(window.events().empty());
    EXPECT_FALSE(pathExists(folder.path() + "/payload.bin"));

    fs::rename(elsewhere.path() + "/" + last, folder.path() + "/" + last);
    extractor.runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel(GetParam().firstVolume), doneLabel}));
    EXPECT_TRUE(readFile(folder.path() + "/payload.bin") == payload);
    for (const std::string& volume : volumes)
        EXPECT_TRUE(pathExists(folder.path() + "/" + storageFolderName + "/" + volume)) << volume;
}

TEST_P(ExtractVolumeSet, VolumeRolesComeFromTheArchiveHeaders)
{
    const auto volumes = makeVolumeSet(folder.path(), GetParam().oldNames, payload);
    for (const std::string& volume : volumes) {
        const bool isFirst = volume == GetParam().firstVolume;
        // Only names ending in .rar are asked for their role besides the first; the old scheme's
        // .rNN volumes are not checked here.
        const bool searched = volume.size() > 4 && volume.substr(volume.size() - 4) == ".rar";
        if (isFirst) {
            EXPECT_EQ(rarVolumeRole(folder.path(), volume), VolumeRole::firstVolume);
        } else if (searched) {
            EXPECT_EQ(rarVolumeRole(folder.path(), volume), VolumeRole::laterVolume) << volume;
        }
    }
    // The later volumes are all but the first, in listing order, and laterVolumeNames must give
    // them in that order: set.part2.rar and set.part3.rar, or set.r00 and set.r01.
    std::vector<std::string> later = volumes;
    const auto first = std::find(later.begin(), later.end(), GetParam().firstVolume);
    ASSERT_NE(first, later.end());
    later.erase(first);
    EXPECT_EQ(laterVolumeNames(folder.path(), GetParam().firstVolume), later);
    // Only the last of the later volumes says it is last; the first volume does not.
    for (const std::string& volume : volumes)
        EXPECT_EQ(volumeSaysItIsLast(folder.path(), volume), volume == later.back()) << volume;
}

INSTANTIATE_TEST_SUITE_P(Namings, ExtractVolumeSet,
                         testing::Values(VolumeSetCase{"PartNumbers",
                                                       false,
                                                       "set.part1.rar",
                                                       {"set.part1.rar", "set.part2.rar", "set.part3.rar"}},
                                         VolumeSetCase{"OldNames", true, "set.rar", {"set.r00", "set.r01", "set.rar"}}),
                         [](const testing::TestParamInfo<VolumeSetCase>& info) { return info.param.title; });

TEST(ExtractVolumeRole, Rar4VolumesAreRecognised)
{
    const std::string fixtures = AUTOEXTRACT_RAR_FIXTURES "/rar4";
    const std::string base = "test_read_format_rar_multivolume.part000";
    EXPECT_EQ(rarVolumeRole(fixtures, base + "1.rar"), VolumeRole::firstVolume);
    EXPECT_EQ(rarVolumeRole(fixtures, base + "2.rar"), VolumeRole::laterVolume);
    EXPECT_EQ(rarVolumeRole(fixtures, base + "4.rar"), VolumeRole::laterVolume);
    EXPECT_EQ(laterVolumeNames(fixtures, base + "1.rar"),
              (std::vector<std::string>{base + "2.rar", base + "3.rar", base + "4.rar"}));
    EXPECT_FALSE(volumeSaysItIsLast(fixtures, base + "1.rar"));
    EXPECT_FALSE(volumeSaysItIsLast(fixtures, base + "3.rar"));
    EXPECT_TRUE(volumeSaysItIsLast(fixtures, base + "4.rar"));
    // A single archive counts as its own last volume.
    EXPECT_EQ(rarVolumeRole(fixtures, "test_read_format_rar.rar"), VolumeRole::single);
    EXPECT_TRUE(volumeSaysItIsLast(fixtures, "test_read_format_rar.rar"));
}

TEST(ExtractVolumeRole, PaddedAndRenamedRar5VolumesAreRecognised)
{
    const std::string fixtures = AUTOEXTRACT_RAR_FIXTURES "/rar5";
    EXPECT_EQ(rarVolumeRole(fixtures, "vol.part1.rar"), VolumeRole::firstVolume);
    EXPECT_EQ(rarVolumeRole(fixtures, "vol.part3.rar"), VolumeRole::laterVolume);
    EXPECT_FALSE(volumeSaysItIsLast(fixtures, "vol.part1.rar"));  // zeros follow its end block
    EXPECT_TRUE(volumeSaysItIsLast(fixtures, "vol.part3.rar"));
    EXPECT_EQ(rarVolumeRole(fixtures, "oldvol.rar"), VolumeRole::firstVolume);
    EXPECT_EQ(laterVolumeNames(fixtures, "oldvol.rar"), (std::vector<std::string>{"oldvol.r00", "oldvol.r01"}));
    EXPECT_FALSE(volumeSaysItIsLast(fixtures, "oldvol.r00"));
    EXPECT_TRUE(volumeSaysItIsLast(fixtures, "oldvol.r01"));
}

// Roles come from the headers, not the name: a plain archive named like a second part, and a file
// with no RAR header at all, both stand alone.
TEST(ExtractVolumeRole, PlainArchiveNamedLikeAVolumeStandsAlone)
{
    if (rarProgram().empty())
        GTEST_SKIP() << "rar is not installed";
    TemporaryFolder folder;
    TemporaryFolder source;
    writeFile(source.path() + "/a.txt", "a");
    ASSERT_EQ(runTool({rarProgram(), "a", "-idq", folder.path() + "/notes.part2.rar", "a.txt"}, source.path()), 0);
    EXPECT_EQ(rarVolumeRole(folder.path(), "notes.part2.rar"), VolumeRole::single);
    writeFile(folder.path() + "/fake.rar", "not a rar at all");
    EXPECT_EQ(rarVolumeRole(folder.path(), "fake.rar"), VolumeRole::single);
}

}  // namespace
