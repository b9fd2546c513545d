// Whether the folder is watched, as the session decides it for every window: from a start that
// installed the archiver until 按钮3 or closing; ticks run passes only meanwhile, and a pass that is
// running when 按钮3 is pressed finishes without switching the watching back on. The end of the
// watching removes the tool folder, as closing does; a start on a folder full of archives asks first.

#include "extract/auto_extract_session.h"
#include "extract_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const std::string stopped = "时钟1=0";

class SessionState : public ExtractInFolderTest {
protected:
    std::string inFolder(const std::string& name) const { return folder.path() + "/" + name; }
    // One tick and the pass it may start, to its end.
    void tickAndWait()
    {
        session.tick();
        ASSERT_TRUE(session.waitUntilNoPass(60s));
    }

    // Watching starts on a folder with a 64 MB zip, whose pass the next tick begins.
    void startOnABigZip()
    {
        ArchiveContents contents;
        for (int i = 0; i < 8; ++i)
            contents["big/part" + std::to_string(i) + ".bin"] = std::string(8 << 20, static_cast<char>('a' + i));
        writeArchive(inFolder("big.zip"), ArchiveKind::zip, contents);
        start(session);
        session.tick();
    }

    AutoExtractSession session{window.sink(), nullptr, asBlock(testBundle()), quickTiming()};
};

TEST_F(SessionState, TicksRunPassesOnlyFromAStartUntilTheStop)
{
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});
    tickAndWait();
    EXPECT_FALSE(session.isWatching());
    EXPECT_TRUE(pathExists(inFolder("a.zip"))) << "a tick before any start ran a pass";

    ASSERT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::started);
    EXPECT_TRUE(session.isWatching());
    session.stop();
    EXPECT_FALSE(session.isWatching());
    tickAndWait();
    EXPECT_TRUE(pathExists(inFolder("a.zip"))) << "a tick after the stop ran a pass";
    EXPECT_EQ(window.events(), (std::vector<std::string>{armed, watchingLabel, stopped, offLabel}));
    EXPECT_EQ(window.period(), 0);

    ASSERT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::started);
    tickAndWait();
    EXPECT_EQ(readFile(inFolder("a.txt")), "a");
    EXPECT_EQ(window.events(), (std::vector<std::string>{armed, watchingLabel, stopped, offLabel, armed, watchingLabel,
                                                         startedLabel("a.zip"), doneLabel}));
    EXPECT_EQ(window.period(), 1000);
}

TEST_F(SessionState, AStartThatFailsLeavesTheWatchingAsItWas)
{
    window.writeFolderText(inFolder("missing"));
    EXPECT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::folderMissing);
    EXPECT_FALSE(session.isWatching());
    EXPECT_TRUE(window.events().empty());

    window.writeFolderText(folder.path());
    ASSERT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::started);
    window.writeFolderText("");
    EXPECT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::noFolder);
    EXPECT_TRUE(session.isWatching()) << "a refused start switched the watching off";
    EXPECT_EQ(window.events(), (std::vector<std::string>{armed, watchingLabel}));
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(SessionState, APassRunningAtTheStopFinishesAndTheCheckStaysOff)
{
    startOnABigZip();
    ASSERT_TRUE(window.waitForEvent(startedLabel("big.zip"), 30s));
    session.stop();
    ASSERT_TRUE(session.waitUntilNoPass(60s));

    EXPECT_FALSE(session.isWatching());
    EXPECT_EQ(window.period(), 0);
    EXPECT_TRUE(pathExists(inFolder("big/part7.bin")));
    EXPECT_TRUE(pathExists(inFolder(storageFolderName + "/big.zip")));
    const std::vector<std::string> events = window.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), stopped), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), armed), 0) << "the pass's end switched the check on";
    EXPECT_EQ(window.label(), "处理完毕！");
    // The pass's archiver was let finish; then the tool folder went.
    EXPECT_FALSE(pathExists(inFolder(toolFolderName)));
}

// Pressed again while the stopped pass still runs, 开启 keeps the tool folder it would install anew.
TEST_F(SessionState, AStartBeforeTheStoppedPassEndsKeepsTheToolFolder)
{
    startOnABigZip();
    ASSERT_TRUE(window.waitForEvent(startedLabel("big.zip"), 30s));
    session.stop();
    ASSERT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::started);
    ASSERT_TRUE(session.waitUntilNoPass(60s));

    EXPECT_TRUE(session.isWatching());
    EXPECT_TRUE(pathExists(inFolder(toolFolderName + "/WinRAR.exe")));
    session.close();
    EXPECT_FALSE(pathExists(inFolder(toolFolderName)));
}

// Switching to another folder leaves nothing behind in the first.
TEST_F(SessionState, WatchingAnotherFolderRemovesTheFirstOnesToolFolder)
{
    TemporaryFolder second;
    start(session);
    session.stop();
    window.writeFolderText(second.path());
    ASSERT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::started);

    EXPECT_FALSE(pathExists(inFolder(toolFolderName)));
    EXPECT_TRUE(pathExists(second.path() + "/" + toolFolderName + "/WinRAR.exe"));
    session.close();
    EXPECT_FALSE(pathExists(second.path() + "/" + toolFolderName));
}

// More than five archives already there: the user is asked once; 否 leaves everything off and
// untouched. Later parts of a set are not counted.
TEST_F(SessionState, AStartOnAFolderFullOfArchivesAsksFirst)
{
    for (int i = 0; i < 5; ++i)
        writeArchive(inFolder("old" + std::to_string(i) + ".zip"), ArchiveKind::zip, {{"x.txt", "x"}});
    writeFile(inFolder("set.7z.002"), "a later part");
    ASSERT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::started);
    EXPECT_TRUE(dialogs.questions.empty()) << "five archives are no reason to ask";
    session.close();

    writeArchive(inFolder("old5.zip"), ArchiveKind::zip, {{"x.txt", "x"}});
    const auto before = topLevelNames(folder.path());
    AutoExtractSession declined{window.sink(), nullptr, asBlock(testBundle()), quickTiming()};
    window.forgetEvents();
    dialogs.yesNoAnswer = false;
    EXPECT_EQ(pressStart(declined, window, dialogs).kind, StartOutcome::Kind::declined);
    EXPECT_EQ(dialogs.questions,
              std::vector<std::string>{"文件夹中已有 6 个压缩包，开启后将全部解压并移入解压包存放处。继续吗？"});
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(declined.isWatching());
    EXPECT_TRUE(window.events().empty());
    EXPECT_EQ(topLevelNames(folder.path()), before);

    dialogs.yesNoAnswer = true;
    EXPECT_EQ(pressStart(declined, window, dialogs).kind, StartOutcome::Kind::started);
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_TRUE(declined.isWatching());
    declined.close();
}

TEST_F(SessionState, EveryRecordIsAnnouncedAsItIsMade)
{
    start(session);
    writeArchive(inFolder("good.zip"), ArchiveKind::zip, {{"good.txt", "g"}});
    // Damaged, not cut short: a 7z whose header would lie past its end waits for its download.
    writeFile(inFolder("broken.7z"), "not a 7z at all, whatever its name says");

    session.runExtractionPass();

    const std::vector<ExtractionRecord> records = session.records();
    const std::vector<ExtractionRecord> announced = window.appendedRecords();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(announced.size(), 2u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(announced[i].archive, records[i].archive);
        EXPECT_EQ(announced[i].extracted, records[i].extracted);
        EXPECT_EQ(announced[i].reason, records[i].reason);
        EXPECT_EQ(announced[i].filedAs, records[i].filedAs);
    }
    EXPECT_EQ(announced[0].archive, "good.zip");
    EXPECT_TRUE(announced[0].extracted);
    EXPECT_FALSE(announced[1].extracted);
}

// Two windows (or a window and a watcher) on one folder would both take every archive.
TEST_F(SessionState, ASecondSessionCannotWatchAFolderAlreadyWatched)
{
    RecordingWindow otherWindow{folder.path()};
    RecordingDialogs otherDialogs;
    AutoExtractSession other{otherWindow.sink(), nullptr, asBlock(testBundle()), quickTiming()};
    start(session);

    EXPECT_EQ(pressStart(other, otherWindow, otherDialogs).kind, StartOutcome::Kind::folderInUse);
    EXPECT_FALSE(other.isWatching());
    EXPECT_TRUE(otherWindow.events().empty());
    ASSERT_EQ(otherDialogs.messages.size(), 1u);
    EXPECT_EQ(otherDialogs.messages[0], "另一个自动解压窗口正在监视这个文件夹：" + folder.path());
    // Stopping lets the folder go, tool folder and all: the other one may start now, and the first
    // one's closing leaves the other's tool folder alone.
    session.stop();
    EXPECT_FALSE(pathExists(folder.path() + "/" + toolFolderName));
    EXPECT_EQ(pressStart(other, otherWindow, otherDialogs).kind, StartOutcome::Kind::started);
    EXPECT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::folderInUse);
    session.close();
    EXPECT_TRUE(pathExists(folder.path() + "/" + toolFolderName + "/WinRAR.exe"));
    EXPECT_TRUE(other.isWatching());
    other.close();
    EXPECT_FALSE(pathExists(folder.path() + "/" + toolFolderName));
}

TEST_F(SessionState, AfterClosingNothingStartsAndNoEventComes)
{
    start(session);
    session.close();
    writeArchive(inFolder("late.zip"), ArchiveKind::zip, {{"late.txt", "x"}});

    EXPECT_EQ(pressStart(session, window, dialogs).kind, StartOutcome::Kind::noFolder);
    tickAndWait();
    session.stop();

    EXPECT_FALSE(session.isWatching());
    EXPECT_TRUE(pathExists(inFolder("late.zip")));
    EXPECT_TRUE(window.events().empty());
}

}  // namespace
