// The start command, the removal of the tool folder, closing during a pass, and the quiet check.

#include "extract/auto_extract_session.h"
#include "extract_test_support.h"
#include "extract/quiet_folder_memory.h"
#include "tests/support/posix/file_held_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Fixture without a started session: each test builds its own, choosing the bundle bytes, the
// timing and when to press start. Tests skip when builtArchiver() returns an empty path, since the
// bundle is made from it.
class ExtractStart : public testing::Test {
protected:
    void SetUp() override
    {
        if (builtArchiver().empty())
            GTEST_SKIP() << "the archiver is not built";
        bundle = makeArchiverBundle();
    }
    // With no name it gives the tool folder itself, otherwise a path inside it, always under the
    // folder the window starts with.
    std::string tool(const std::string& name = "") const
    {
        return folder.path() + "/" + toolFolderName + (name.empty() ? "" : "/" + name);
    }

    std::string bundle;
    TemporaryFolder folder;
    RecordingWindow window{folder.path()};
    RecordingDialogs dialogs;
};

TEST_F(ExtractStart, EmptyFolderTextShowsTheMessageAndCreatesNothing)
{
    window.writeFolderText("");
    // No timing argument, so the session keeps its default timing; this test never ticks.
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle)};

    pressStart(extractor, window, dialogs);

    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"请设定文件夹"});
    EXPECT_TRUE(window.events().empty());
    // The refused start wrote nothing into the watched folder, tool folder included.
    EXPECT_TRUE(topLevelNames(folder.path()).empty());
}

TEST_F(ExtractStart, InstallsTheArchiverAndArmsTheCheck)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle)};

    pressStart(extractor, window, dialogs);

    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window.events(), (std::vector<std::string>{armed, watchingLabel}));
    // The bundle is stored byte for byte, the executable matches the built archiver and may be
    // executed, and the Formats readme shows the bundle's other files are unpacked as well.
    EXPECT_TRUE(readFile(tool("WinRaR.zip")) == bundle);
    EXPECT_TRUE(readFile(tool("WinRAR.exe")) == readFile(builtArchiver()));
    EXPECT_EQ(access(tool("WinRAR.exe").c_str(), X_OK), 0);
    EXPECT_EQ(readFile(tool("Formats/readme.txt")), "format modules live here\n");
}

TEST_F(ExtractStart, StartingTwiceLeavesTheSameFiles)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle)};
    pressStart(extractor, window, dialogs);
    const auto first = treeBelow(folder.path());
    // The executable is damaged between the starts; equal trees afterwards show the second start
    // rewrites it instead of keeping what it finds.
    writeFile(tool("WinRAR.exe"), "damaged in between");

    pressStart(extractor, window, dialogs);

    EXPECT_TRUE(treeBelow(folder.path()) == first);
    // Each successful start announces armed and the watching label again, even while already
    // watching.
    EXPECT_EQ(window.events(), (std::vector<std::string>{armed, watchingLabel, armed, watchingLabel}));
}

// Without a working archiver every archive would be filed away unextracted, so a start that cannot
// install it says why and leaves the check off.
struct InstallFailureCase {
    // Selects the setup branch in the test body, compared there as a string.
    const char* what;
    // Must begin the one message shown.
    const char* messageStart;
    // Must appear somewhere in that message.
    const char* expectedReason;
    // Becomes the instance's name, e.g. SaysWhyAndLeavesTheCheckOff/MissingFolder.
    const char* testName;
};

class ExtractStartFailure : public ExtractStart, public testing::WithParamInterface<InstallFailureCase> {};

TEST_P(ExtractStartFailure, SaysWhyAndLeavesTheCheckOff)
{
    const std::string what = GetParam().what;
    // A copy, so the bundle cases can change the bytes handed to the session while the fixture's
    // bundle stays intact.
    std::string bundleBytes = bundle;
    if (what == "missing folder") {
        window.writeFolderText(folder.path() + "/missing");
    } else if (what == "file in the way") {
        writeFile(folder.path() + "/" + toolFolderName, "mine");
    } else if (what == "bundle not a zip") {
        bundleBytes = "not a zip archive";
    } else if (what == "bundle without the archiver") {
        // A real zip without the archiver, written through the watched folder and removed again,
        // so the snapshot taken next does not contain it.
        writeArchive(folder.path() + "/other.zip", ArchiveKind::zip, {{"readme.txt", "no archiver here"}});
        bundleBytes = readFile(folder.path() + "/other.zip");
        fs::remove(folder.path() + "/other.zip");
    }
    // Taken before the session exists; compared below only for the missing-folder and
    // file-in-the-way cases.
    const auto before = treeBelow(folder.path());
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundleBytes)};

    pressStart(extractor, window, dialogs);

    ASSERT_EQ(dialogs.messages.size(), 1u);
    // rfind at position 0 can only match at the very start, so this checks messageStart is a
    // prefix of the message.
    EXPECT_EQ(dialogs.messages[0].rfind(GetParam().messageStart, 0), 0u) << dialogs.messages[0];
    EXPECT_NE(dialogs.messages[0].find(GetParam().expectedReason), std::string::npos) << dialogs.messages[0];
    EXPECT_TRUE(window.events().empty());
    if (what == "missing folder" || what == "file in the way") {
        EXPECT_TRUE(treeBelow(folder.path()) == before);
    }
    if (what == "file in the way") {
        EXPECT_EQ(readFile(folder.path() + "/" + toolFolderName), "mine");
    } else {
        // Covers the missing-folder case and both bundle cases: no tool folder may remain after
        // the refused start.
        EXPECT_FALSE(pathExists(tool())) << "a start that failed left its tool folder behind";
    }
}

// The lambda turns each case's testName into its instance name, so a failure reads as
// .../BundleNotAZip rather than a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractStartFailure,
    // A folder that is not there is said of the folder typed, not of the tool folder.
    testing::Values(InstallFailureCase{"missing folder", "文件夹不存在：", "/missing", "MissingFolder"},
                    InstallFailureCase{"file in the way", "无法安装解压程序：", "已有同名文件", "FileInTheWay"},
                    InstallFailureCase{"bundle not a zip", "无法安装解压程序：", "解压程序包无法解开", "BundleNotAZip"},
                    InstallFailureCase{"bundle without the archiver", "无法安装解压程序：", "解压程序不能运行",
                                       "BundleWithoutTheArchiver"}),
    [](const testing::TestParamInfo<InstallFailureCase>& info) { return info.param.testName; });

TEST_F(ExtractStart, ClosingRemovesTheToolFolderAndKeepsEverythingElse)
{
    // quickTiming is passed here because this session runs a pass before closing.
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle), quickTiming()};
    writeFile(folder.path() + "/mine.txt", "mine");
    pressStart(extractor, window, dialogs);
    writeArchive(folder.path() + "/a.zip", ArchiveKind::zip, {{"a.txt", "a"}});
    extractor.runExtractionPass();
    ASSERT_TRUE(pathExists(folder.path() + "/a.txt"));

    extractor.close();

    // After closing, the top level holds exactly the extracted file, the user's file and the
    // storage folder: only the tool folder is gone.
    EXPECT_EQ(topLevelNames(folder.path()), (std::set<std::string>{"a.txt", "mine.txt", storageFolderName}));
    EXPECT_TRUE(pathExists(folder.path() + "/" + storageFolderName + "/a.zip"));
}

// An archive may hold a folder named like the tool folder: what it puts there is the user's, and
// closing removes only what installing put there.
TEST_F(ExtractStart, ClosingKeepsWhatAnArchivePutIntoTheToolFolder)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle), quickTiming()};
    pressStart(extractor, window, dialogs);
    // The archive writes into the installed tool folder: a new file, a file under the installed
    // Formats folder and one carrying the executable's own name.
    writeArchive(folder.path() + "/a.zip", ArchiveKind::zip,
                 {{toolFolderName + "/notes.txt", "notes"},
                  {toolFolderName + "/Formats/extra.txt", "extra"},
                  {toolFolderName + "/WinRAR.exe", "not the archiver"}});
    extractor.runExtractionPass();
    ASSERT_EQ(readFile(tool("notes.txt")), "notes");

    extractor.close();

    // The archive's copy of the executable survives under a (1) name, the installed files are
    // gone, and Formats/ remains because extra.txt is still in it.
    EXPECT_EQ(treeBelow(tool()), (std::map<std::string, std::string>{{"Formats/", ""},
                                                                     {"Formats/extra.txt", "extra"},
                                                                     {"WinRAR(1).exe", "not the archiver"},
                                                                     {"notes.txt", "notes"}}));
}

TEST_F(ExtractStart, ClosingRemovesTheToolFolderOfTheStartedFolderWhateverTheBoxSays)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle)};
    pressStart(extractor, window, dialogs);
    TemporaryFolder other;
    writeFile(other.path() + "/" + toolFolderName, "not ours");
    // The box now names another folder whose tool-folder name is a plain file; closing must act on
    // the folder that was started, leaving that file as it was.
    window.writeFolderText(other.path());

    extractor.close();

    EXPECT_FALSE(pathExists(tool()));
    EXPECT_EQ(readFile(other.path() + "/" + toolFolderName), "not ours");
}

TEST_F(ExtractStart, AfterClosingNoTickStartsAPass)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle), quickTiming()};
    pressStart(extractor, window, dialogs);
    extractor.close();
    writeArchive(folder.path() + "/late.zip", ArchiveKind::zip, {{"late.txt", "x"}});

    // A tick after closing must start no pass; waitUntilNoPass returning true shows nothing is
    // left running within 10 s.
    extractor.tick();
    ASSERT_TRUE(extractor.waitUntilNoPass(10s));

    EXPECT_TRUE(pathExists(folder.path() + "/late.zip"));
    EXPECT_FALSE(pathExists(folder.path() + "/late.txt"));
}

TEST_F(ExtractStart, ClosingDuringALargeExtractionStopsItAndLeavesTheArchive)
{
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(bundle), quickTiming()};
    pressStart(extractor, window, dialogs);
    // Many files and much data, so the archiver is still at work when the window closes.
    ArchiveContents contents;
    // 32 entries of 16 MB each, 512 MB in all, keep the archiver busy long enough to be
    // interrupted.
    for (int i = 0; i < 32; ++i)
        contents["big/part" + std::to_string(i) + ".bin"] = std::string(16 << 20, static_cast<char>('a' + i % 26));
    writeArchive(folder.path() + "/big.zip", ArchiveKind::zip, contents);
    // Kept to prove the interrupted pass leaves the archive's bytes unchanged.
    const std::string archive = readFile(folder.path() + "/big.zip");

    extractor.tick();
    ASSERT_TRUE(window.waitForEvent(startedLabel("big.zip"), 30s));
    // Wait until the archiver has begun writing, so the stop really interrupts it.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Polls every 5 ms for up to 30 s until a fourth top-level name appears, taken as the
    // archiver's first output.
    while (topLevelNames(folder.path()).size() <= 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // The last event still being the started label means no done label came yet, so the close
    // lands mid-extraction.
    ASSERT_EQ(window.events().back(), startedLabel("big.zip")) << "the archiver finished before the close";

    extractor.close();
    ASSERT_TRUE(extractor.waitUntilNoPass(10s));

    // The partial output is gone, the archive stays in place unchanged, nothing was filed into
    // storage and no done label followed.
    EXPECT_EQ(topLevelNames(folder.path()), (std::set<std::string>{"big.zip", storageFolderName}));
    EXPECT_TRUE(readFile(folder.path() + "/big.zip") == archive);
    EXPECT_TRUE(topLevelNames(folder.path() + "/" + storageFolderName).empty());
    EXPECT_EQ(window.events(), (std::vector<std::string>{armed, watchingLabel, startedLabel("big.zip")}));
}

// A search of the folder is trusted only once the folder's own times lie well in the past.
bool waitUntilFolderIsQuiet(const std::string& folder)
{
    // Polls every 100 ms for up to 10 s. A fresh QuietFolderMemory each round is fed the very
    // stamp it is then asked about, so folder, fileId and times all match and only the times' age
    // can make it refuse; a missing stamp just waits for the next round.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto stamp = takeFolderStamp(folder);
        QuietFolderMemory probe;
        if (stamp)
            probe.rememberQuietSearch(*stamp);
        if (stamp && probe.unchangedSinceQuietSearch(*stamp))
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

class ExtractQuietFolder : public ExtractInFolderTest {
protected:
    // Returns if the base setup skipped; otherwise the session is started and plain.txt gives the
    // folder a non-archive entry.
    void SetUp() override
    {
        ExtractInFolderTest::SetUp();
        if (IsSkipped())
            return;
        start(extractor);
        writeFile(folder.path() + "/plain.txt", "x");
    }
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), quickTiming()};
};

TEST_F(ExtractQuietFolder, ArchiveThatAppearsAfterAQuietSearchIsFoundAtTheNextTick)
{
    // Two passes on the quiet folder find nothing; writing new.zip changes the folder's times, so
    // the third pass searches again and takes it.
    ASSERT_TRUE(waitUntilFolderIsQuiet(folder.path()));
    extractor.runExtractionPass();
    extractor.runExtractionPass();
    ASSERT_TRUE(window.events().empty());

    writeArchive(folder.path() + "/new.zip", ArchiveKind::zip, {{"new.txt", "new"}});
    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("new.zip"), doneLabel}));
    EXPECT_EQ(readFile(folder.path() + "/new.txt"), "new");
}

TEST_F(ExtractQuietFolder, ArchiveLeftForLaterIsTakenOnceItsWriterIsDone)
{
    // Complete on disk, but another process still holds it open for writing.
    writeArchive(folder.path() + "/held.zip", ArchiveKind::zip, {{"held.txt", "held"}});
    // Both checks must hold before waiting, or the two passes below would not show that a held
    // file is put off.
    FileHeldOpenForWriting holder(folder.path() + "/held.zip");
    ASSERT_TRUE(holder.reported());
    ASSERT_TRUE(holder.opened());
    ASSERT_TRUE(waitUntilFolderIsQuiet(folder.path()));

    // While the writer holds it, both passes leave held.zip unextracted and announce nothing.
    extractor.runExtractionPass();
    extractor.runExtractionPass();
    EXPECT_TRUE(window.events().empty());
    EXPECT_FALSE(pathExists(folder.path() + "/held.txt"));

    // Closing a file leaves the folder's times as they were, so the folder still looks unchanged
    // since the quiet search, yet the next pass takes held.zip.
    holder.release();
    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("held.zip"), doneLabel}));
    EXPECT_EQ(readFile(folder.path() + "/held.txt"), "held");
}

TEST(ExtractQuietMemory, TrustsOnlyOldFolderTimesAndSeesEveryChange)
{
    FolderStamp stamp;
    stamp.folder = "/f";
    const auto at = [](long long seconds, long long nanoseconds) {
        return std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
    };
    // at(1000, 5) is 1000 s plus 5 ns; the stamp is taken 3 s after the folder's last change, old
    // enough to be trusted.
    stamp.modified = at(1000, 5);
    stamp.changed = at(1000, 5);
    stamp.takenAt = at(1003, 0);
    QuietFolderMemory memory;
    // The list remembers archives put off by that search; leftForLater hands it back.
    memory.rememberQuietSearch(stamp, {"/f/growing.zip"});
    EXPECT_TRUE(memory.unchangedSinceQuietSearch(stamp));
    EXPECT_EQ(memory.leftForLater(), std::vector<std::string>{"/f/growing.zip"});

    // Each copy differs in one field only (a modification time 1 ns later, another folder path,
    // another fileId), and each difference alone loses the trust.
    FolderStamp touched = stamp;
    touched.modified = at(1000, 6);
    EXPECT_FALSE(memory.unchangedSinceQuietSearch(touched));
    FolderStamp otherFolder = stamp;
    otherFolder.folder = "/g";
    EXPECT_FALSE(memory.unchangedSinceQuietSearch(otherFolder));
    FolderStamp replaced = stamp;
    replaced.fileId = 99;
    EXPECT_FALSE(memory.unchangedSinceQuietSearch(replaced));

    // Changed one second before the look: a change within the same clock step could hide.
    FolderStamp recent = stamp;
    // At 1001 s 5 ns the look comes exactly 1 s after the change, which is not trusted; remembered
    // without a list, this search leaves nothing for later.
    recent.takenAt = at(1001, 5);
    memory.rememberQuietSearch(recent);
    EXPECT_FALSE(memory.unchangedSinceQuietSearch(recent));
    EXPECT_TRUE(memory.leftForLater().empty());
}

}  // namespace
